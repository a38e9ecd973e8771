import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type ProbeModule = typeof import('./renderProbe');

// The module keeps "already reported" for the page's lifetime: each case
// starts from a fresh copy.
async function freshProbe(): Promise<ProbeModule> {
  vi.resetModules();
  return import('./renderProbe');
}

function installChannel(): ReturnType<typeof vi.fn> {
  const postMessage = vi.fn();
  Object.assign(window, { webkit: { messageHandlers: { cxaRenderProbe: { postMessage } } } });
  return postMessage;
}

describe('render probe', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) =>
      setTimeout(() => callback(performance.now()), 16),
    );
    performance.clearMarks();
    performance.clearMeasures();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    delete (window as { webkit?: unknown }).webkit;
  });

  it('reports once, after the frame, with the first refresh time', async () => {
    const probe = await freshProbe();
    const postMessage = installChannel();
    probe.noteRefresh(10, 250);
    probe.noteRefresh(300, 350);
    probe.reportFirstCompleteRender();
    probe.reportFirstCompleteRender();
    expect(postMessage).not.toHaveBeenCalled();

    vi.runAllTimers();
    expect(postMessage).toHaveBeenCalledTimes(1);
    const report = JSON.parse(postMessage.mock.calls[0]?.[0] as string) as Record<string, unknown>;
    expect(report.refreshMs).toBe(240);
    expect(typeof report.renderMs).toBe('number');
    expect(typeof report.timeOrigin).toBe('number');
    expect(performance.getEntriesByName(probe.FIRST_RENDER_MARK, 'mark')).toHaveLength(1);
  });

  it('keeps every refresh as a user-timing measure', async () => {
    const probe = await freshProbe();
    probe.noteRefresh(100, 180);
    probe.noteRefresh(400, 430);
    expect(performance.getEntriesByName(probe.REFRESH_MEASURE, 'measure').map((m) => m.duration)).toEqual([80, 30]);
  });

  it('goes nowhere without the channel', async () => {
    const probe = await freshProbe();
    probe.reportFirstCompleteRender();
    expect(() => vi.runAllTimers()).not.toThrow();
    expect(performance.getEntriesByName(probe.FIRST_RENDER_MARK, 'mark')).toHaveLength(1);
  });

  it('reports the start-up phases, each as first noted, with the layout only for the probe', async () => {
    let probe = await freshProbe();
    // Committed before the channel exists (a normal start): no layout is forced.
    probe.noteCompleteCommit();
    let postMessage = installChannel();
    probe.reportFirstCompleteRender();
    vi.runAllTimers();
    expect(JSON.parse(postMessage.mock.calls[0]?.[0] as string)).toMatchObject({ phases: { commit: expect.any(Number) } });
    expect(JSON.parse(postMessage.mock.calls[0]?.[0] as string).phases).not.toHaveProperty('layout');

    probe = await freshProbe();
    postMessage = installChannel();
    probe.notePhase('script');
    probe.notePhase('answers');
    probe.noteCompleteCommit();
    const first = performance.now();
    probe.notePhase('script');
    probe.noteCompleteCommit();
    probe.reportFirstCompleteRender();
    vi.runAllTimers();
    const report = JSON.parse(postMessage.mock.calls[0]?.[0] as string) as { phases: Record<string, number> };
    expect(Object.keys(report.phases).sort()).toEqual(['answers', 'commit', 'layout', 'script']);
    expect(report.phases.commit).toBeLessThanOrEqual(report.phases.layout!);
    expect(report.phases.layout).toBeLessThanOrEqual(first);
  });
});
