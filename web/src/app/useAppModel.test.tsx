import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { startPage } from './pageStart';
import { useAppModel } from './useAppModel';
import type { DownloadStatus } from '../api/types';
import { deferred, installFakeBridge, refreshAnswers, type FakeBridge } from '../test/fakeBridge';
import { startWithSlowSystemStatus } from '../test/slowPageStart';
import {
  batchResult,
  codexPackage,
  configState,
  envProxyState,
  flclashPackage,
  installLog,
  progress,
  session,
  systemStatus,
} from '../test/fixtures';

const EVENT = 'install-download-progress';

async function mountModel(bridge: FakeBridge) {
  const hook = renderHook(() => useAppModel());
  await waitFor(() => expect(hook.result.current.loading).toBe(false));
  return { ...hook, bridge };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('refreshAll', () => {
  it('starts all eight calls at once and stores every answer', async () => {
    const bridge = installFakeBridge({
      ...refreshAnswers(),
      get_install_session: () =>
        session({ running: true, progress: [progress({ downloaded: 5, total: 10 })], result: batchResult() }),
      read_install_log: () => installLog({ path: '/l.log', text: 'x', exists: true }),
    });
    const { result } = await mountModel(bridge);
    expect(bridge.invoke.mock.calls.map(([c]) => c).sort()).toEqual(
      [
        'get_install_packages',
        'get_install_session',
        'get_newapi_status',
        'get_provider_definitions',
        'get_system_status',
        'read_codex_config',
        'read_env_proxy_config',
        'read_install_log',
      ],
    );
    const model = result.current;
    expect(model.error).toBeNull();
    expect(model.system?.osName).toBe('macOS');
    expect(model.providers.map((p) => p.id)).toEqual(['deepseek', 'newapi']);
    expect(model.installPackages).toHaveLength(2);
    expect(model.installRunning).toBe(true);
    expect(model.installProgress['codex-mac-arm64']?.downloaded).toBe(5);
    expect(model.downloadResult?.ok).toBe(true);
    expect(model.installLog?.path).toBe('/l.log');
  });

  it.each([
    'get_system_status',
    'get_provider_definitions',
    'read_codex_config',
    'get_install_packages',
    'get_newapi_status',
    'read_env_proxy_config',
    'get_install_session',
    'read_install_log',
  ])('applies nothing when %s fails, and shows its error', async (failing) => {
    const bridge = installFakeBridge();
    const { result } = await mountModel(bridge);
    const before = result.current;

    // Every other call now answers something new; the failing one rejects.
    bridge.on('get_system_status', () => systemStatus({ osVersion: '15.0' }));
    bridge.on('read_codex_config', () => configState({ status: '已配置 x / y' }));
    bridge.on('get_install_packages', () => [flclashPackage()]);
    bridge.on('read_env_proxy_config', () => envProxyState({ port: 8080 }));
    bridge.on('get_install_session', () => session({ running: true }));
    bridge.on('read_install_log', () => installLog({ text: 'new' }));
    bridge.on(failing, () => {
      throw { code: 'network_error', message: '网络请求没有完成。', detail: 'timeout' };
    });

    await act(() => result.current.refreshAll());

    const after = result.current;
    expect(after.error).toEqual({ code: 'network_error', message: '网络请求没有完成。', detail: 'timeout' });
    expect(after.loading).toBe(false);
    expect(after.system).toBe(before.system);
    expect(after.providers).toBe(before.providers);
    expect(after.config).toBe(before.config);
    expect(after.installPackages).toBe(before.installPackages);
    expect(after.newApiStatus).toBe(before.newApiStatus);
    expect(after.envProxy).toBe(before.envProxy);
    expect(after.installRunning).toBe(false);
    expect(after.installLog).toBe(before.installLog);
  });

  it('reports the first rejection to arrive and waits for the rest', async () => {
    const slow = deferred<unknown>();
    const bridge = installFakeBridge({
      ...refreshAnswers(),
      // First in the list, but the last to fail.
      get_system_status: () => slow.promise,
      read_install_log: () => {
        throw { code: 'first', message: '先失败' };
      },
    });
    const { result } = renderHook(() => useAppModel());
    await waitFor(() => expect(bridge.invoke).toHaveBeenCalledTimes(8));
    await act(async () => {});
    expect(result.current.loading).toBe(true);
    await act(async () => slow.reject({ code: 'second', message: '后失败' }));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.error?.code).toBe('first');
  });

  it('clears the previous error when a new refresh starts and succeeds', async () => {
    const bridge = installFakeBridge({
      ...refreshAnswers(),
      read_install_log: () => {
        throw 'bridge fault';
      },
    });
    const { result } = await mountModel(bridge);
    expect(result.current.error).toEqual({ code: 'unknown', message: '操作没有完成，请稍后重试。' });
    bridge.on('read_install_log', () => installLog());
    await act(() => result.current.refreshAll());
    expect(result.current.error).toBeNull();
    expect(result.current.system).not.toBeNull();
  });

  it('without the bridge, ends with the desktop_runtime_required error', async () => {
    delete window.__CODEX_BRIDGE__;
    const { result } = renderHook(() => useAppModel());
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.error?.code).toBe('desktop_runtime_required');
    expect(result.current.system).toBeNull();
  });
});

describe('default selection', () => {
  it.each([
    ['codex pre-selected', [codexPackage(), flclashPackage()], ['codex-mac-arm64']],
    ['a required row counts too', [codexPackage({ selectedByDefault: false }), flclashPackage({ required: true })], ['flclash-mac-arm64']],
    ['both, in catalogue order', [flclashPackage({ selectedByDefault: true }), codexPackage()], ['flclash-mac-arm64', 'codex-mac-arm64']],
    ['nothing by default', [codexPackage({ selectedByDefault: false }), flclashPackage()], []],
    ['no packages', [], []],
  ])('%s', async (_name, packages, expected) => {
    const bridge = installFakeBridge({ ...refreshAnswers(), get_install_packages: () => packages });
    const { result } = await mountModel(bridge);
    await waitFor(() => expect(result.current.selectedPackages).toEqual(expected));
  });

  it('puts the default back when the last tick is removed while idle', async () => {
    const { result } = await mountModel(installFakeBridge());
    await waitFor(() => expect(result.current.selectedPackages).toEqual(['codex-mac-arm64']));
    act(() => result.current.setSelectedPackages([]));
    await waitFor(() => expect(result.current.selectedPackages).toEqual(['codex-mac-arm64']));
  });

  it('leaves the selection empty when it is emptied during a run', async () => {
    const bridge = installFakeBridge({ ...refreshAnswers(), get_install_session: () => session({ running: true }) });
    const { result } = await mountModel(bridge);
    // A run was going at the first refresh: nothing was ticked for it.
    expect(result.current.selectedPackages).toEqual([]);
    act(() => result.current.setSelectedPackages(['flclash-mac-arm64']));
    act(() => result.current.setSelectedPackages([]));
    await act(async () => {});
    expect(result.current.selectedPackages).toEqual([]);
  });
});

describe('download progress subscription', () => {
  it('merges records by package id and marks the run as going', async () => {
    const bridge = installFakeBridge();
    const { result } = await mountModel(bridge);
    await act(async () => bridge.emit(EVENT, progress({ packageId: 'a', status: 'starting' })));
    await act(async () => bridge.emit(EVENT, progress({ packageId: 'b', downloaded: 7 })));
    await act(async () => bridge.emit(EVENT, progress({ packageId: 'a', downloaded: 9 })));
    expect(result.current.installRunning).toBe(true);
    expect(Object.keys(result.current.installProgress).sort()).toEqual(['a', 'b']);
    expect(result.current.installProgress.a?.downloaded).toBe(9);
    expect(result.current.installProgress.b?.downloaded).toBe(7);
  });

  it('re-reads the log at most about once a second while bytes stream in', async () => {
    const bridge = installFakeBridge();
    await mountModel(bridge);
    vi.useFakeTimers({ now: new Date('2026-08-03T10:00:00Z') });
    const before = bridge.callsOf('read_install_log').length;
    const rereads = () => bridge.callsOf('read_install_log').length - before;

    // Ten "downloading" records 200 ms apart: two seconds of streaming.
    for (let i = 0; i < 10; i += 1) {
      await act(async () => bridge.emit(EVENT, progress({ downloaded: i * 100, total: 1000 })));
      vi.advanceTimersByTime(200);
    }
    // The first record reads at once; then one read per second that passed.
    expect(rereads()).toBe(2);
    expect(bridge.callsOf('get_install_session')).toHaveLength(1);

    await act(async () => bridge.emit(EVENT, progress({ status: 'installing', downloaded: 3, total: 4 })));
    expect(rereads()).toBe(3);
  });

  it.each<DownloadStatus>(['starting', 'installing'])('re-reads the log at once for "%s" without the session', async (status) => {
    const bridge = installFakeBridge();
    await mountModel(bridge);
    vi.useFakeTimers({ now: new Date('2026-08-03T10:00:00Z') });
    await act(async () => bridge.emit(EVENT, progress({ status: 'downloading' })));
    const logs = bridge.callsOf('read_install_log').length;
    await act(async () => bridge.emit(EVENT, progress({ status })));
    expect(bridge.callsOf('read_install_log').length).toBe(logs + 1);
    expect(bridge.callsOf('get_install_session')).toHaveLength(1);
  });

  it.each<DownloadStatus>(['complete', 'installed', 'error'])(
    'on "%s" replaces the merged map with the session and re-reads the log',
    async (status) => {
      const bridge = installFakeBridge();
      const { result } = await mountModel(bridge);
      await act(async () => bridge.emit(EVENT, progress({ packageId: 'stray', status: 'downloading' })));
      bridge.on('get_install_session', () =>
        session({
          running: false,
          progress: [progress({ status, downloaded: 4, total: 4 })],
          result: batchResult(),
        }),
      );
      bridge.on('read_install_log', () => installLog({ path: '/l.log', text: 'done', exists: true }));
      await act(async () => bridge.emit(EVENT, progress({ status })));
      await waitFor(() => expect(result.current.installLog?.text).toBe('done'));
      await waitFor(() => expect(Object.keys(result.current.installProgress)).toEqual(['codex-mac-arm64']));
      expect(result.current.installRunning).toBe(false);
      expect(result.current.downloadResult?.ok).toBe(true);
    },
  );

  it.each<[string, [string, DownloadStatus][], number]>([
    ['a record turning installed', [['a', 'downloading'], ['a', 'installing'], ['a', 'installed']], 1],
    ['installed repeated', [['a', 'installing'], ['a', 'installed'], ['a', 'installed']], 1],
    ['two packages turning installed', [['a', 'installed'], ['b', 'installing'], ['b', 'installed']], 2],
    ['installed again after a new run', [['a', 'installed'], ['a', 'downloading'], ['a', 'installed']], 2],
    ['runs that end otherwise', [['a', 'complete'], ['b', 'error'], ['c', 'installing']], 0],
  ])('refreshes the status once per package for %s', async (_case, records, refreshes) => {
    const bridge = installFakeBridge();
    await mountModel(bridge);
    for (const [packageId, status] of records) {
      await act(async () => bridge.emit(EVENT, progress({ packageId, status })));
    }
    await waitFor(() => expect(bridge.callsOf('get_system_status')).toHaveLength(1 + refreshes));
    await act(async () => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(bridge.callsOf('get_system_status')).toHaveLength(1 + refreshes);
  });

  it('ignores failures of the re-reads after an event', async () => {
    const bridge = installFakeBridge();
    const { result } = await mountModel(bridge);
    bridge.on('get_install_session', () => {
      throw { code: 'state_locked', message: '安装任务状态暂时不可用。' };
    });
    bridge.on('read_install_log', () => {
      throw 'bridge fault';
    });
    await act(async () => bridge.emit(EVENT, progress({ status: 'error', message: '下载失败，详情已写入日志。' })));
    await act(async () => {});
    expect(result.current.error).toBeNull();
    expect(result.current.installProgress['codex-mac-arm64']?.status).toBe('error');
  });

  it('ends the subscription when the page goes away', async () => {
    const bridge = installFakeBridge();
    const { unmount } = await mountModel(bridge);
    expect(bridge.listenerCount(EVENT)).toBe(1);
    unmount();
    expect(bridge.listenerCount(EVENT)).toBe(0);
  });
});

describe('downloadPackages', () => {
  it('clears the last run, downloads the ticked ids, reads the log and refreshes', async () => {
    const pending = deferred<unknown>();
    const bridge = installFakeBridge({
      ...refreshAnswers(),
      get_install_session: () => session({ progress: [progress({ status: 'error' })], result: batchResult({ ok: false }) }),
      read_install_log: () => installLog({ path: '/old.log', text: 'old', exists: true }),
    });
    const { result } = await mountModel(bridge);
    await waitFor(() => expect(result.current.selectedPackages).toEqual(['codex-mac-arm64']));
    bridge.on('download_install_packages', () => pending.promise);

    let done!: Promise<void>;
    act(() => {
      done = result.current.downloadPackages();
    });
    expect(result.current.installRunning).toBe(true);
    expect(result.current.downloadResult).toBeNull();
    expect(result.current.installLog).toBeNull();
    expect(result.current.installProgress).toEqual({});
    expect(bridge.callsOf('download_install_packages')).toEqual([{ packageIds: ['codex-mac-arm64'] }]);

    const refreshesBefore = bridge.callsOf('get_system_status').length;
    bridge.on('get_install_session', () => session({ running: false, result: batchResult() }));
    bridge.on('read_install_log', () => installLog({ path: '/new.log', text: 'new', exists: true }));
    await act(async () => {
      pending.resolve(batchResult());
      await done;
    });
    expect(bridge.callsOf('get_system_status').length).toBe(refreshesBefore + 1);
    expect(result.current.downloadResult?.ok).toBe(true);
    expect(result.current.installLog?.text).toBe('new');
    expect(result.current.installRunning).toBe(false);
    expect(result.current.downloadError).toBeNull();
  });

  it('on a refused download shows the error and takes the state back from the session', async () => {
    const bridge = installFakeBridge();
    const { result } = await mountModel(bridge);
    bridge.on('download_install_packages', () => {
      throw { code: 'download_running', message: '已有下载任务正在进行，请稍等。', detail: null };
    });
    bridge.on('get_install_session', () =>
      session({ running: true, progress: [progress({ packageId: 'other', downloaded: 1, total: 2 })] }),
    );
    bridge.on('read_install_log', () => installLog({ path: '/run.log', text: 'running', exists: true }));
    const refreshesBefore = bridge.callsOf('get_system_status').length;

    await act(() => result.current.downloadPackages());

    expect(result.current.downloadError).toEqual({ code: 'download_running', message: '已有下载任务正在进行，请稍等。' });
    expect(result.current.error).toBeNull();
    expect(result.current.installRunning).toBe(true);
    expect(Object.keys(result.current.installProgress)).toEqual(['other']);
    expect(result.current.installLog?.text).toBe('running');
    expect(bridge.callsOf('get_system_status').length).toBe(refreshesBefore);
  });

  it('treats a failed log read after the batch as a download failure', async () => {
    const bridge = installFakeBridge();
    const { result } = await mountModel(bridge);
    bridge.on('download_install_packages', () => batchResult());
    bridge.on('get_install_session', () => session({ result: batchResult() }));
    bridge.on('read_install_log', () => {
      throw { code: 'state_locked', message: '安装任务状态暂时不可用。', detail: null };
    });
    await act(() => result.current.downloadPackages());
    expect(result.current.downloadError?.code).toBe('state_locked');
    expect(result.current.downloadResult?.ok).toBe(true);
  });
});

describe('a first refresh started with the page', () => {
  async function started(bridge: FakeBridge, waitMs: number) {
    const start = await startPage(waitMs);
    bridge.invoke.mockClear();
    return start;
  }

  it('begins from answers that came in time, without a loading state or calls of its own', async () => {
    const bridge = installFakeBridge();
    const start = await started(bridge, 50);
    const { result } = renderHook(() => useAppModel(start));
    expect(result.current.loading).toBe(false);
    expect(result.current.system).toEqual(systemStatus());
    expect(result.current.selectedPackages).toEqual(['codex-mac-arm64']);
    expect(bridge.invoke).not.toHaveBeenCalled();
    // A later refresh asks the backend again.
    await act(() => result.current.refreshAll());
    expect(bridge.callsOf('get_system_status')).toHaveLength(1);
  });

  it('waits for a refresh still on its way instead of starting another', async () => {
    const bridge = installFakeBridge();
    const { start, slow } = await startWithSlowSystemStatus(bridge);
    bridge.invoke.mockClear();
    vi.useRealTimers();

    const { result } = renderHook(() => useAppModel(start));
    expect(result.current.loading).toBe(true);
    await act(async () => slow.resolve(systemStatus()));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.system).toEqual(systemStatus());
    expect(bridge.callsOf('get_system_status')).toHaveLength(0);
  });

  it('applies the progress records that came before it subscribed', async () => {
    const bridge = installFakeBridge();
    const start = await started(bridge, 50);
    bridge.emit(EVENT, progress({ status: 'complete', downloaded: 10, total: 10 }));
    const { result } = renderHook(() => useAppModel(start));
    expect(result.current.installProgress['codex-mac-arm64']?.status).toBe('complete');
    // A settled record re-reads the session and the log, as a live one does.
    await waitFor(() => expect(bridge.callsOf('get_install_session')).toHaveLength(1));
  });
});
