// Start-up timing for the benchmarks. The desktop app opens the message
// channel below only when it is started with its render probe; in a normal
// start, and in a browser, the report goes nowhere.

const CHANNEL = 'cxaRenderProbe';
export const REFRESH_MEASURE = 'refresh';
export const FIRST_RENDER_MARK = 'first-complete-render';

let firstRefreshMs: number | null = null;
let reported = false;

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
 * Called once the first refresh has been applied: after the next paint, marks
 * the first complete render and reports it to the app's probe channel.
 */
export function reportFirstCompleteRender(): void {
  if (reported) return;
  reported = true;
  requestAnimationFrame(() => {
    // The frame callback runs before the paint; the task after it, past it.
    setTimeout(() => {
      const renderMs = performance.now();
      try {
        performance.mark(FIRST_RENDER_MARK, { startTime: renderMs });
      } catch {
        // As above.
      }
      const channel = window.webkit?.messageHandlers?.[CHANNEL];
      channel?.postMessage(JSON.stringify({ timeOrigin: performance.timeOrigin, renderMs, refreshMs: firstRefreshMs }));
    }, 0);
  });
}
