import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../test/fakeBridge';
import { PART_FAILED_TITLE, PartBoundary, pageErrorReport } from './PartBoundary';

function Broken({ value }: { value: string | null }): React.ReactNode {
  return <span>{value!.trim()}</span>;
}

describe('PartBoundary', () => {
  // React reports a caught render error on the console as well.
  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('keeps a failing part to itself, logs it and offers a reload', async () => {
    const bridge = installFakeBridge({ report_page_error: () => null });
    const reload = vi.fn();
    render(
      <div>
        <PartBoundary part="balance" onReload={reload}>
          <Broken value={null} />
        </PartBoundary>
        <PartBoundary part="other">
          <span>still here</span>
        </PartBoundary>
      </div>,
    );
    expect(screen.getByRole('alert')).toHaveTextContent(PART_FAILED_TITLE);
    expect(screen.getByText('still here')).toBeInTheDocument();
    const reports = bridge.callsOf('report_page_error') as { part: string; message: string }[];
    expect(reports).toHaveLength(1);
    expect(reports[0]?.part).toBe('balance');
    expect(reports[0]?.message).toMatch(/^TypeError: /);
    await userEvent.setup().click(screen.getByRole('button', { name: '重新加载' }));
    expect(reload).toHaveBeenCalledOnce();
  });

  it('renders its children untouched when they render', () => {
    installFakeBridge({});
    render(
      <PartBoundary part="p">
        <Broken value=" ok " />
      </PartBoundary>,
    );
    expect(screen.getByText('ok')).toBeInTheDocument();
    expect(screen.queryByText(PART_FAILED_TITLE)).toBeNull();
  });

  it.each<[string, unknown, string]>([
    ['an Error', new RangeError('bad'), 'RangeError: bad'],
    ['a thrown string', 'oops', 'oops'],
    ['null', null, 'null'],
  ])('reports %s by its own words', (_name, error, message) => {
    expect(pageErrorReport('x', error)).toEqual({ part: 'x', message });
  });
});
