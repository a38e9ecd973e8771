import { useCallback, useEffect, useRef, useState } from 'react';
import { getErrorMessage } from '../api/bridge';
import type { ErrorValue } from '../api/types';

export interface RunOptions {
  /** Leave the last result on screen while this run goes and if it fails. */
  keepResult?: boolean;
}

/** One user action's state: running, its last failure and its last result. */
export interface Action<R> {
  busy: boolean;
  error: ErrorValue | null;
  result: R | null;
  /**
   * Runs `work`: busy while it runs, the error cleared when it starts and
   * set (normalised) when it fails. What it resolves with, if anything,
   * becomes the result; a thrown `ErrorValue` is shown like any failure.
   */
  run: (work: () => Promise<R | void>, options?: RunOptions) => Promise<void>;
  /** Takes the last result off screen (it no longer holds). */
  clearResult: () => void;
}

export function useAction<R = string>(): Action<R> {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<ErrorValue | null>(null);
  const [result, setResult] = useState<R | null>(null);

  const run = useCallback(async (work: () => Promise<R | void>, options?: RunOptions) => {
    setBusy(true);
    setError(null);
    if (options?.keepResult !== true) setResult(null);
    try {
      const value = await work();
      if (value !== undefined) setResult(() => value as R);
    } catch (reason) {
      setError(getErrorMessage(reason));
    } finally {
      setBusy(false);
    }
  }, []);

  const clearResult = useCallback(() => setResult(null), []);

  return { busy, error, result, run, clearResult };
}

/**
 * Drops an action's result once another part of the page has changed what it
 * reported on (counted by `othersChanges`): "已写入" no longer holds after a restore.
 */
export function useClearedByOthers(othersChanges: number, clearResult: () => void) {
  // Remembered across a hide and show (the page kept through a refresh runs
  // its effects again when shown): only a new change clears.
  const seen = useRef(othersChanges);
  useEffect(() => {
    if (othersChanges === seen.current) return;
    seen.current = othersChanges;
    clearResult();
  }, [othersChanges, clearResult]);
}
