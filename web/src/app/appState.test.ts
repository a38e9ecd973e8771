import { describe, expect, it } from 'vitest';
import {
  appReducer,
  configurationReducer,
  initialAppState,
  installReducer,
  type AppAction,
  type InstallState,
  type RefreshAnswers,
} from './appState';
import type { DownloadStatus } from '../api/types';
import {
  batchResult,
  codexPackage,
  configState,
  envProxyState,
  flclashPackage,
  installLog,
  newApiStatus,
  progress,
  providers,
  session,
  systemStatus,
} from '../test/fixtures';

const idle = initialAppState.install;
const packages = [codexPackage(), flclashPackage()];
const catalogued: InstallState = { ...idle, installPackages: packages, selectedPackages: ['codex-mac-arm64'] };
const running: InstallState = { ...catalogued, installRunning: true, selectedPackages: [] };
// What a refresh of answers() leaves in the install half, whatever was there.
const refreshed: Partial<InstallState> = {
  system: systemStatus(),
  installPackages: packages,
  installLog: installLog(),
  installRunning: false,
  installProgress: {},
  downloadResult: null,
};

function answers(overrides: Partial<RefreshAnswers> = {}): RefreshAnswers {
  return {
    system: systemStatus(),
    providers: providers(),
    config: configState(),
    packages,
    newApiStatus: newApiStatus(),
    envProxy: envProxyState(),
    session: session(),
    log: installLog(),
    ...overrides,
  };
}

describe('installReducer', () => {
  it.each<[string, InstallState, AppAction, Partial<InstallState>]>([
    ['a refresh takes the machine, the catalogue, the log and the run from the session', idle,
      { type: 'refreshed', answers: answers({ session: session({ running: true, progress: [progress()], result: batchResult() }), log: installLog({ text: 'x' }) }) },
      { system: systemStatus(), installPackages: packages, installLog: installLog({ text: 'x' }), installRunning: true,
        installProgress: { 'codex-mac-arm64': progress() }, downloadResult: batchResult(), selectedPackages: [] }],
    ['a refresh with nothing ticked while idle ticks the defaults', idle, { type: 'refreshed', answers: answers() },
      { ...refreshed, selectedPackages: ['codex-mac-arm64'] }],
    ['a refresh keeps what is ticked', { ...running, selectedPackages: ['flclash-mac-arm64'] }, { type: 'refreshed', answers: answers() },
      { ...refreshed, selectedPackages: ['flclash-mac-arm64'] }],
    ['unticking the last row while idle brings the defaults back', catalogued, { type: 'select', ids: [] },
      { selectedPackages: ['codex-mac-arm64'] }],
    ['unticking the last row during a run leaves nothing ticked', running, { type: 'select', ids: [] },
      { selectedPackages: [] }],
    ['the run ending with nothing ticked ticks the defaults', running, { type: 'session', session: session() },
      { selectedPackages: ['codex-mac-arm64'], installRunning: false }],
    ['a session replaces the merged records', { ...running, installProgress: { stray: progress({ packageId: 'stray' }) } },
      { type: 'session', session: session({ running: true, progress: [progress({ status: 'complete' })] }) },
      { installProgress: { 'codex-mac-arm64': progress({ status: 'complete' }) }, downloadResult: null }],
    ['a record merges by package id', { ...running, installProgress: { a: progress({ packageId: 'a' }) } },
      { type: 'progress', item: progress({ packageId: 'b', downloaded: 7 }) },
      { installProgress: { a: progress({ packageId: 'a' }), b: progress({ packageId: 'b', downloaded: 7 }) } }],
    ['a download start clears the last run', { ...catalogued, downloadError: { code: 'x', message: 'm' }, downloadResult: batchResult(),
      installLog: installLog(), installProgress: { a: progress() } }, { type: 'download-started' },
      { installRunning: true, downloadError: null, downloadResult: null, installLog: null, installProgress: {}, selectedPackages: ['codex-mac-arm64'] }],
    ['a download answer is its result', running, { type: 'download-answered', result: batchResult({ ok: false }) },
      { downloadResult: batchResult({ ok: false }) }],
    ['a refused download is its error', running, { type: 'download-failed', error: { code: 'download_running', message: 'm' } },
      { downloadError: { code: 'download_running', message: 'm' } }],
  ])('%s', (_name, state, action, expected) => {
    expect(installReducer(state, action)).toEqual({ ...state, ...expected });
  });

  it.each<[DownloadStatus, boolean]>([
    ['starting', true],
    ['downloading', true],
    ['installing', true],
    ['complete', false],
    ['installed', false],
    ['error', false],
  ])('a "%s" record marks a run as going: %s', (status, going) => {
    expect(installReducer(catalogued, { type: 'progress', item: progress({ status }) }).installRunning).toBe(going);
    expect(installReducer(running, { type: 'progress', item: progress({ status }) }).installRunning).toBe(true);
  });

  it.each<AppAction>([
    { type: 'config', config: configState() },
    { type: 'env-proxy', envProxy: envProxyState() },
    { type: 'page', page: 'config' },
  ])('leaves the install half as it is on $type', (action) => {
    expect(installReducer(catalogued, action)).toBe(catalogued);
  });
});

describe('configurationReducer', () => {
  const before = initialAppState.configuration;

  it('takes the four configuration answers of a refresh', () => {
    expect(configurationReducer(before, { type: 'refreshed', answers: answers() })).toEqual({
      providers: providers(),
      config: configState(),
      newApiStatus: newApiStatus(),
      envProxy: envProxyState(),
    });
  });

  it.each<[AppAction, object]>([
    [{ type: 'config', config: configState({ status: '已配置 x / y' }) }, { config: configState({ status: '已配置 x / y' }) }],
    [{ type: 'env-proxy', envProxy: envProxyState({ port: 8080 }) }, { envProxy: envProxyState({ port: 8080 }) }],
  ])('$type replaces only its own part', (action, expected) => {
    expect(configurationReducer(before, action)).toEqual({ ...before, ...expected });
  });

  it.each<AppAction>([
    { type: 'progress', item: progress() },
    { type: 'select', ids: [] },
    { type: 'log', log: installLog() },
  ])('leaves the configuration half as it is on $type', (action) => {
    expect(configurationReducer(before, action)).toBe(before);
  });
});

describe('appReducer', () => {
  const loaded = appReducer(
    appReducer({ ...initialAppState, error: { code: 'old', message: 'm' } }, { type: 'refreshed', answers: answers() }),
    { type: 'refresh-ended' },
  );

  it('runs a refresh: loading with the error cleared, then the answers, then done', () => {
    expect(loaded).toMatchObject({ loading: false, keepingPage: false });
    const started = appReducer(loaded, { type: 'refresh-started', keepPage: true });
    expect(started).toMatchObject({ loading: true, keepingPage: true, error: null });
    expect(started.install).toBe(loaded.install);
    expect(appReducer(started, { type: 'refresh-ended' })).toMatchObject({ loading: false, keepingPage: false });
  });

  it('keeps both halves when a refresh fails', () => {
    const failed = appReducer(loaded, { type: 'refresh-failed', error: { code: 'network_error', message: 'm' } });
    expect(failed.error).toEqual({ code: 'network_error', message: 'm' });
    expect(failed.install).toBe(loaded.install);
    expect(failed.configuration).toBe(loaded.configuration);
  });

  it('hands each half its actions and keeps the other', () => {
    const selected = appReducer(loaded, { type: 'select', ids: ['flclash-mac-arm64'] });
    expect(selected.install.selectedPackages).toEqual(['flclash-mac-arm64']);
    expect(selected.configuration).toBe(loaded.configuration);
    const configured = appReducer(loaded, { type: 'config', config: configState({ currentModel: 'm' }) });
    expect(configured.configuration.config?.currentModel).toBe('m');
    expect(configured.install).toBe(loaded.install);
    expect(appReducer(loaded, { type: 'page', page: 'config' })).toMatchObject({ page: 'config', install: loaded.install });
  });
});
