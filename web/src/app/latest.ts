import { useCallback, useEffect, useReducer, useRef } from 'react';
import { getErrorMessage } from '../api/bridge';
import type { ErrorValue } from '../api/types';

// A value read again and again for a changing input (a preview for what is
// typed, the check for the current configuration): only the answer to the
// latest request counts. Each request gets the next number; an answer that
// comes back under an older number is dropped, whenever it arrives.

export type LatestStatus = 'idle' | 'waiting' | 'ready' | 'failed';

export interface LatestState<T> {
  /** The number of the request that counts now. */
  current: number;
  status: LatestStatus;
  /** The last answer; it stays on screen while a newer request waits. */
  value: T | null;
  error: ErrorValue | null;
}

export type LatestAction<T> =
  | { type: 'request'; seq: number }
  | { type: 'answer'; seq: number; value: T }
  | { type: 'failed'; seq: number; error: ErrorValue }
  | { type: 'clear'; seq: number };

export function initialLatest<T>(): LatestState<T> {
  return { current: 0, status: 'idle', value: null, error: null };
}

export function latestReducer<T>(state: LatestState<T>, action: LatestAction<T>): LatestState<T> {
  switch (action.type) {
    case 'request':
      if (action.seq <= state.current) return state;
      return { ...state, current: action.seq, status: 'waiting', error: null };
    case 'clear':
      // Nothing shown and nothing asked for: nothing to take down.
      if (action.seq <= state.current || (state.status === 'idle' && state.value === null)) return state;
      return { current: action.seq, status: 'idle', value: null, error: null };
    case 'answer':
      if (action.seq !== state.current) return state;
      return { ...state, status: 'ready', value: action.value, error: null };
    case 'failed':
      if (action.seq !== state.current) return state;
      return { ...state, status: 'failed', value: null, error: action.error };
    default:
      return state;
  }
}

export interface Latest<T> extends LatestState<T> {
  /** Makes every earlier request outdated and returns the new request's number. */
  request: () => number;
  /** Runs request `seq`; its answer counts only if no later request was made. */
  settle: (seq: number, work: () => Promise<T>) => void;
  /** request() and settle() at once. */
  start: (work: () => Promise<T>) => void;
  /** Takes the value down and makes every request in flight outdated. */
  clear: () => void;
}

export function useLatest<T>(): Latest<T> {
  const [state, dispatch] = useReducer(latestReducer<T>, undefined, initialLatest<T>);
  const counter = useRef(0);

  const request = useCallback(() => {
    counter.current += 1;
    const seq = counter.current;
    dispatch({ type: 'request', seq });
    return seq;
  }, []);

  const settle = useCallback((seq: number, work: () => Promise<T>) => {
    let answer: Promise<T>;
    try {
      answer = work();
    } catch (fault) {
      answer = Promise.reject(fault);
    }
    answer.then(
      (value) => dispatch({ type: 'answer', seq, value }),
      (reason: unknown) => dispatch({ type: 'failed', seq, error: getErrorMessage(reason) }),
    );
  }, []);

  const start = useCallback((work: () => Promise<T>) => settle(request(), work), [request, settle]);

  const clear = useCallback(() => {
    counter.current += 1;
    dispatch({ type: 'clear', seq: counter.current });
  }, []);

  return { ...state, request, settle, start, clear };
}

/**
 * Runs `effect` when `value` is not the value it last ran for (and on the
 * first render). The value seen is kept across a hide and show of the page,
 * so showing it again does not repeat the work.
 */
export function useOnChange<V>(value: V, effect: (value: V) => void) {
  const seen = useRef<{ value: V } | null>(null);
  const latestEffect = useRef(effect);
  useEffect(() => {
    latestEffect.current = effect;
  });
  useEffect(() => {
    if (seen.current !== null && Object.is(seen.current.value, value)) return;
    seen.current = { value };
    latestEffect.current(value);
  }, [value]);
}
