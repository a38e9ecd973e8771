import { useLayoutEffect, useRef, type RefObject } from 'react';
import { api } from '../api/bridge';
import type { DownloadProgress, DownloadStatus } from '../api/types';
import type { PageStart } from './pageStart';

/** While bytes stream in, the log is re-read at most this often. */
export const LOG_REREAD_INTERVAL_MS = 1000;

const SETTLED_STATUSES = new Set<DownloadStatus>(['complete', 'installed', 'error']);

/** What the page does with the records; each keeps its identity across renders. */
export interface DownloadProgressHandlers {
  /** Takes one record into the page's state. */
  apply: (item: DownloadProgress) => void;
  rereadLog: () => Promise<void>;
  rereadSession: () => Promise<void>;
  refreshAll: () => Promise<void>;
}

/**
 * The download progress records, from subscription to unmount: each record
 * goes into the page's state, with the log re-read at most once a
 * `LOG_REREAD_INTERVAL_MS` while bytes stream in (and at once on any other
 * status), the session and log re-read when a package settles, and
 * everything refreshed once when a package turns installed.
 *
 * The subscription is a layout effect, so a caller that starts its first
 * refresh in a layout effect declared after this hook has it in place
 * first. The records a page start gathered before then (`start`, read when
 * the subscription is made) are replayed in the same task.
 */
export function useDownloadProgress(
  { apply, rereadLog, rereadSession, refreshAll }: DownloadProgressHandlers,
  start: RefObject<PageStart | undefined>,
): void {
  const lastLogRead = useRef(0);
  /** Each package's status as its last progress record had it. */
  const lastStatus = useRef(new Map<string, DownloadStatus>());

  useLayoutEffect(() => {
    const onProgress = (item: DownloadProgress) => {
      apply(item);
      const now = Date.now();
      if (now - lastLogRead.current > LOG_REREAD_INTERVAL_MS || item.status !== 'downloading') {
        lastLogRead.current = now;
        void rereadLog();
      }
      if (SETTLED_STATUSES.has(item.status)) {
        void rereadSession().then(rereadLog);
      }
      // A package that has just turned installed changes what the status
      // shows (the Codex tile among others): refresh it once.
      const before = lastStatus.current.get(item.packageId);
      lastStatus.current.set(item.packageId, item.status);
      if (item.status === 'installed' && before !== 'installed') void refreshAll();
    };
    const unlisten = api.onDownloadProgress(onProgress);
    for (const item of start.current?.takeProgress() ?? []) onProgress(item);
    return unlisten;
  }, [apply, rereadLog, rereadSession, refreshAll, start]);
}
