import { useEffect, useState } from 'react';
import { afterNextPaint } from './afterNextPaint';
import type { ConfigPage as ConfigPageComponent } from '../pages/config/ConfigPage';

// Code the first screen does not need comes in a chunk of its own, after the
// first frame, or at once when a page that shows it is opened before that.

export interface CodeLoader<T> {
  /** The code, once it has arrived. */
  arrived(): T | null;
  /** Fetches the code once; after a failure the next call tries again. */
  load(): Promise<T>;
}

export function codeLoader<T>(fetchCode: () => Promise<T>): CodeLoader<T> {
  let arrived: T | null = null;
  let loading: Promise<T> | null = null;
  return {
    arrived: () => arrived,
    load() {
      loading ??= fetchCode().then(
        (code) => (arrived = code),
        (error: unknown) => {
          loading = null;
          throw error;
        },
      );
      return loading;
    },
  };
}

/** Fetches the code after the next frame has been painted, without waiting for it. */
export function loadAfterPaint(loader: CodeLoader<unknown>): void {
  if (loader.arrived()) return;
  afterNextPaint(() => {
    loader.load().catch(() => undefined);
  });
}

export type LoadedCode<T> = { state: 'ready'; code: T } | { state: 'loading' } | { state: 'failed'; retry: () => void };

/**
 * The code for a part that shows it when `wanted`: ready at once when it is
 * here, else loading until it arrives, or failed, with a way to try again.
 */
export function useLoadedCode<T>(loader: CodeLoader<T>, wanted: boolean): LoadedCode<T> {
  const [, setArrivals] = useState(0);
  const [attempt, setAttempt] = useState(0);
  const [failedAttempt, setFailedAttempt] = useState<number | null>(null);

  useEffect(() => {
    if (!wanted || loader.arrived()) return;
    let live = true;
    loader.load().then(
      () => live && setArrivals((count) => count + 1),
      () => live && setFailedAttempt(attempt),
    );
    return () => {
      live = false;
    };
  }, [loader, wanted, attempt]);

  const code = loader.arrived();
  if (code) return { state: 'ready', code };
  if (failedAttempt === attempt) return { state: 'failed', retry: () => setAttempt((count) => count + 1) };
  return { state: 'loading' };
}

/** The configuration page, with its diff, check and live-test panels. */
export const configPageCode: CodeLoader<typeof ConfigPageComponent> = codeLoader(() =>
  import('../pages/config/ConfigPage').then((module) => module.ConfigPage),
);
