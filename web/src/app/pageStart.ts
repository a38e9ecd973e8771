import { api } from '../api/bridge';
import type { DownloadProgress } from '../api/types';
import type { RefreshAnswers } from './appState';
import { readEverything } from './refresh';
import { noteRefresh } from './renderProbe';

/**
 * How long the page waits for its first answers before it first renders.
 * Under it, the page appears complete at once instead of flashing the
 * loading band; past it, the band shows while the refresh goes on.
 */
export const FIRST_ANSWERS_WAIT_MS = 100;

/**
 * The page's first refresh, started with the page's script instead of after
 * its first render.
 *
 * Progress records are gathered from before the refresh starts until the
 * model takes them over, so none falls between the session the refresh
 * reads and the model's own subscription. Records that came before answers
 * the page starts with are dropped: the session in those answers supersedes
 * them.
 */
export interface PageStart {
  /** The refresh's answers, when they came within the wait. */
  readonly answers: RefreshAnswers | null;
  /** The refresh, when it was still on its way (or had failed) at the end of the wait. */
  readonly pending: Promise<RefreshAnswers> | null;
  /** When the refresh started (performance.now()). */
  readonly startedAt: number;
  /** The records gathered since; gathering stops. */
  takeProgress(): DownloadProgress[];
}

export async function startPage(waitMs = FIRST_ANSWERS_WAIT_MS): Promise<PageStart> {
  let gathered: DownloadProgress[] = [];
  let stopGathering: (() => void) | null = api.onDownloadProgress((item) => gathered.push(item));
  const takeProgress = () => {
    stopGathering?.();
    stopGathering = null;
    const taken = gathered;
    gathered = [];
    return taken;
  };

  const startedAt = performance.now();
  const refresh = readEverything();
  let answered: { answers: RefreshAnswers; at: number; dropped: number } | null = null;
  const settled = refresh.then(
    (answers) => {
      answered = { answers, at: performance.now(), dropped: gathered.length };
    },
    () => undefined,
  );
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([settled, new Promise<void>((resolve) => (timer = setTimeout(resolve, waitMs)))]);
  clearTimeout(timer);

  const within = answered as { answers: RefreshAnswers; at: number; dropped: number } | null;
  if (!within) return { answers: null, pending: refresh, startedAt, takeProgress };
  gathered.splice(0, within.dropped);
  noteRefresh(startedAt, within.at);
  return { answers: within.answers, pending: null, startedAt, takeProgress };
}
