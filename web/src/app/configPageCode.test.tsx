import { act, render, renderHook, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeBridge } from '../test/fakeBridge';
import { codeLoader, loadAfterPaint, useLoadedCode } from './configPageCode';

describe('code loader', () => {
  it('fetches once, however often it is asked, and keeps what came', async () => {
    const fetchCode = vi.fn(async () => 'code');
    const loader = codeLoader(fetchCode);
    expect(loader.arrived()).toBeNull();
    await Promise.all([loader.load(), loader.load()]);
    await loader.load();
    expect(fetchCode).toHaveBeenCalledTimes(1);
    expect(loader.arrived()).toBe('code');
  });

  it('tries again after a failure', async () => {
    const fetchCode = vi.fn().mockRejectedValueOnce(new Error('chunk missing')).mockResolvedValueOnce('code');
    const loader = codeLoader<string>(fetchCode);
    await expect(loader.load()).rejects.toThrow('chunk missing');
    expect(loader.arrived()).toBeNull();
    await expect(loader.load()).resolves.toBe('code');
    expect(fetchCode).toHaveBeenCalledTimes(2);
  });

  it('after the paint, fetches in the background and swallows a failure', async () => {
    vi.useFakeTimers();
    try {
      const fetchCode = vi.fn().mockRejectedValue(new Error('chunk missing'));
      loadAfterPaint(codeLoader(fetchCode));
      expect(fetchCode).not.toHaveBeenCalled();
      await vi.runAllTimersAsync();
      expect(fetchCode).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('useLoadedCode', () => {
  it('waits until wanted, loads, and is ready when the code comes', async () => {
    const gate = deferred<string>();
    const fetchCode = vi.fn(() => gate.promise);
    const loader = codeLoader(fetchCode);
    const { result, rerender } = renderHook(({ wanted }) => useLoadedCode(loader, wanted), {
      initialProps: { wanted: false },
    });
    expect(result.current).toEqual({ state: 'loading' });
    expect(fetchCode).not.toHaveBeenCalled();

    rerender({ wanted: true });
    expect(fetchCode).toHaveBeenCalledTimes(1);
    expect(result.current).toEqual({ state: 'loading' });
    await act(async () => gate.resolve('code'));
    expect(result.current).toEqual({ state: 'ready', code: 'code' });
  });

  it('is ready at once when the code is already here', async () => {
    const loader = codeLoader(async () => 'code');
    await loader.load();
    const { result } = renderHook(() => useLoadedCode(loader, true));
    expect(result.current).toEqual({ state: 'ready', code: 'code' });
  });

  it('reports a failed load, and its retry loads again', async () => {
    const fetchCode = vi.fn().mockRejectedValueOnce(new Error('chunk missing')).mockResolvedValueOnce('code');
    const loader = codeLoader<string>(fetchCode);
    const { result } = renderHook(() => useLoadedCode(loader, true));
    await waitFor(() => expect(result.current.state).toBe('failed'));

    act(() => (result.current as { retry: () => void }).retry());
    expect(result.current).toEqual({ state: 'loading' });
    await waitFor(() => expect(result.current).toEqual({ state: 'ready', code: 'code' }));
    expect(fetchCode).toHaveBeenCalledTimes(2);
  });
});

describe('the configuration page opened before its code has come', () => {
  afterEach(() => {
    vi.doUnmock('../pages/config/ConfigPage');
    vi.resetModules();
  });

  it('shows the loading band, then the page', async () => {
    const gate = deferred<void>();
    vi.resetModules();
    vi.doMock('../pages/config/ConfigPage', async () => {
      await gate.promise;
      return { ConfigPage: () => <p>配置页面已到</p> };
    });
    const { App } = await import('../App');
    installFakeBridge();
    render(<App />);
    await waitFor(() => expect(screen.getByRole('button', { name: '刷新状态' })).not.toHaveAttribute('aria-disabled'));

    await userEvent.setup().click(screen.getByRole('button', { name: '配置' }));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('配置 Codex');
    expect(screen.getByLabelText('正在打开配置页面')).toHaveClass('loading-band');

    await act(async () => gate.resolve());
    expect(await screen.findByText('配置页面已到')).toBeInTheDocument();
    expect(screen.queryByLabelText('正在打开配置页面')).toBeNull();
  });
});
