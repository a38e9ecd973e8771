// Start-up timing for the benchmarks. The desktop app opens the message
// channel below only when it is started with its render probe; in a normal
// start, and in a browser, the report goes nowhere.

import { afterNextPaint } from './afterNextPaint';

const CHANNEL = 'cxaRenderProbe';
export const REFRESH_MEASURE = 'refresh';
export const FIRST_RENDER_MARK = 'first-complete-render';

let firstRefreshMs: number | null = null;
let reported = false;

/**
 * Where the page's start-up went, for the benchmark's phase split: each a
 * performance.now() time, kept the first time it is noted.
 *  - script: the page's script has been fetched, parsed and evaluated;
 *  - answers: the first render starts (its answers came, or the wait ended);
 *  - commit: React has committed the complete page;
 *  - layout: style and layout of that page are done (forced only when the
 *    probe channel is open, so a normal start lays out when it would anyway).
 */
export type StartPhase = 'script' | 'answers' | 'commit' | 'layout';
const phases: Partial<Record<StartPhase, number>> = {};

function probeChannel(): { postMessage(text: string): void } | undefined {
  return window.webkit?.messageHandlers?.[CHANNEL];
}

export function notePhase(phase: StartPhase): void {
  phases[phase] ??= performance.now();
}

/**
 * Called when the complete page has been committed, before the paint: notes
 * the commit and, for the probe, the layout it needs.
 */
export function noteCompleteCommit(): void {
  if (phases.commit !== undefined) return;
  notePhase('commit');
  if (!probeChannel()) return;
  void document.documentElement.getBoundingClientRect();
  notePhase('layout');
}

/**
 * Records one refresh's wall time as a "refresh" user-timing measure (the
 * browser benchmark reads these); the first one also goes into the report.
 */
export function noteRefresh(startedAt: number, endedAt: number): void {
  firstRefreshMs ??= endedAt - startedAt;
  try {
    performance.measure(REFRESH_MEASURE, { start: startedAt, end: endedAt });
  } catch {
    // User timing is a nicety; a runtime without it loses nothing else.
  }
}

/**
 * Called when the first refresh has been applied, in the commit (before the
 * browser paints it): after that paint, marks the first complete render and
 * reports it to the app's probe channel. Asked for later (after the paint),
 * the report would wait for one more frame.
 */
export function reportFirstCompleteRender(): void {
  if (reported) return;
  reported = true;
  afterNextPaint(() => {
    const renderMs = performance.now();
    try {
      performance.mark(FIRST_RENDER_MARK, { startTime: renderMs });
    } catch {
      // As above.
    }
    probeChannel()?.postMessage(
      JSON.stringify({ timeOrigin: performance.timeOrigin, renderMs, refreshMs: firstRefreshMs, phases }),
    );
  });
}
