import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { FOLLOW_SLACK_PX, InstallLogPanel, followsNewest } from './InstallLogPanel';
import { installFakeBridge } from '../../test/fakeBridge';
import { installLog } from '../../test/fixtures';

describe('followsNewest', () => {
  it.each([
    ['at the bottom', 400, 1000, 600, true],
    ['just within the slack', 400 - FOLLOW_SLACK_PX, 1000, 600, true],
    ['one pixel beyond the slack', 400 - FOLLOW_SLACK_PX - 1, 1000, 600, false],
    ['at the top of a long log', 0, 1000, 600, false],
    ['with nothing to scroll', 0, 300, 600, true],
  ])('%s', (_case, scrollTop, scrollHeight, clientHeight, expected) => {
    expect(followsNewest({ scrollTop, scrollHeight, clientHeight })).toBe(expected);
  });
});

const BOX_HEIGHT = 200;
const LINE_HEIGHT = 20;

const logOf = (lines: number) =>
  installLog({
    path: '/l.log',
    exists: true,
    text: Array.from({ length: lines }, (_, i) => `[t] 第 ${i + 1} 行`).join('\n'),
  });

/** jsdom lays nothing out: the preview's height follows its line count and scrollTop is clamped. */
function layOut(box: HTMLElement) {
  let top = 0;
  const height = () => (box.textContent ?? '').split('\n').length * LINE_HEIGHT;
  Object.defineProperties(box, {
    clientHeight: { configurable: true, get: () => BOX_HEIGHT },
    scrollHeight: { configurable: true, get: height },
    scrollTop: {
      configurable: true,
      get: () => top,
      set: (value: number) => {
        top = Math.max(0, Math.min(value, height() - BOX_HEIGHT));
      },
    },
  });
}

describe('log preview', () => {
  it('is a log under its accessible name', () => {
    installFakeBridge();
    render(<InstallLogPanel installDir="/d" log={logOf(2)} />);
    expect(screen.getByRole('log', { name: '安装日志预览' })).toHaveTextContent('[t] 第 2 行');
  });

  // 30 lines fill 600 px of a 200 px box: the bottom is at 400; 40 lines put it at 600.
  it.each([
    ['left at the bottom, follows the newest line', 400, 600],
    ['scrolled up to read, stays where the user is', 100, 100],
    ['scrolled up and back to the bottom, follows again', [100, 400], 600],
  ])('%s', (_case, scrolls, expectedTop) => {
    installFakeBridge();
    const view = render(<InstallLogPanel installDir="/d" log={logOf(10)} />);
    const box = screen.getByRole('log');
    layOut(box);
    view.rerender(<InstallLogPanel installDir="/d" log={logOf(30)} />);
    expect(box.scrollTop).toBe(400);
    for (const top of [scrolls].flat()) {
      box.scrollTop = top;
      fireEvent.scroll(box);
    }
    view.rerender(<InstallLogPanel installDir="/d" log={logOf(40)} />);
    expect(box.scrollTop).toBe(expectedTop);
  });
});
