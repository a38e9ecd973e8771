import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { deferred } from '../test/fakeBridge';
import { useAction, type RunOptions } from './useAction';

const uiError = { code: 'file_error', message: '文件操作没有完成。', detail: 'Permission denied' };

describe('useAction', () => {
  // Each case starts from an action whose last run succeeded with "before".
  it.each<[string, RunOptions | undefined, () => Promise<string | void>, { result: string | null; error: unknown }]>([
    ['a success replaces the result', undefined, async () => 'after', { result: 'after', error: null }],
    ['a success without a value leaves the result cleared', undefined, async () => {}, { result: null, error: null }],
    ['a failure clears the result and shows the error', undefined, () => Promise.reject(uiError), {
      result: null,
      error: { code: 'file_error', message: '文件操作没有完成。', detail: 'Permission denied' },
    }],
    ['a plain-string failure is normalised', undefined, () => Promise.reject('bridge: closed'), {
      result: null,
      error: { code: 'unknown', message: '操作没有完成，请稍后重试。' },
    }],
    ['keepResult: a failure leaves the last result', { keepResult: true }, () => Promise.reject(uiError), {
      result: 'before',
      error: { code: 'file_error', message: '文件操作没有完成。', detail: 'Permission denied' },
    }],
    ['keepResult: a success replaces it', { keepResult: true }, async () => 'after', { result: 'after', error: null }],
  ])('%s', async (_name, options, work, expected) => {
    const { result } = renderHook(() => useAction());
    await act(() => result.current.run(async () => 'before'));
    await act(() => result.current.run(work, options));
    expect(result.current).toMatchObject({ busy: false, ...expected });
  });

  it('is busy while the work runs, with the last error cleared and the result as the options say', async () => {
    const { result } = renderHook(() => useAction());
    await act(() => result.current.run(async () => 'before'));
    await act(() => result.current.run(() => Promise.reject(uiError), { keepResult: true }));
    for (const [options, shown] of [[{ keepResult: true }, 'before'], [undefined, null]] as const) {
      const pending = deferred<string>();
      let done!: Promise<void>;
      act(() => {
        done = result.current.run(() => pending.promise, options);
      });
      expect(result.current).toMatchObject({ busy: true, error: null, result: shown });
      await act(async () => {
        pending.resolve('again');
        await done;
      });
      expect(result.current.busy).toBe(false);
    }
  });
});
