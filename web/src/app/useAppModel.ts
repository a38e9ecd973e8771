import { useCallback, useLayoutEffect, useReducer, useRef } from 'react';
import { api, getErrorMessage } from '../api/bridge';
import { noteRefresh } from './renderProbe';
import {
  appReducer,
  initialAppState,
  type ConfigurationState,
  type InstallState,
  type PageName,
  type RefreshAnswers,
} from './appState';
import type { CodexConfigState, DownloadStatus, EnvProxyState, ErrorValue } from '../api/types';

/** While bytes stream in, the log is re-read at most this often. */
export const LOG_REREAD_INTERVAL_MS = 1000;

const SETTLED_STATUSES = new Set<DownloadStatus>(['complete', 'installed', 'error']);

export interface RefreshOptions {
  /**
   * Keep the configuration page's own state through this refresh (used after
   * a successful provider write, so the success notice stays).
   */
  keepPage?: boolean;
}

export interface AppModel extends InstallState, ConfigurationState {
  page: PageName;
  setPage: (page: PageName) => void;
  setConfig: (config: CodexConfigState) => void;
  setEnvProxy: (state: EnvProxyState) => void;
  setSelectedPackages: (ids: string[]) => void;
  loading: boolean;
  /** True while a refresh that keeps the configuration page runs. */
  keepingPage: boolean;
  error: ErrorValue | null;
  refreshAll: (options?: RefreshOptions) => Promise<void>;
  downloadPackages: () => Promise<void>;
}

/**
 * Resolves when every promise has settled. Rejects with the first rejection
 * to arrive (in time, not in list order) if any of them failed.
 */
async function allOrFirstRejection<T extends readonly unknown[]>(
  promises: { [K in keyof T]: Promise<T[K]> },
): Promise<T> {
  let failed = false;
  let firstRejection: unknown;
  const watched = promises.map((p) =>
    p.catch((reason: unknown) => {
      if (!failed) {
        failed = true;
        firstRejection = reason;
      }
      throw reason;
    }),
  );
  const settled = await Promise.allSettled(watched);
  if (failed) throw firstRejection;
  return settled.map((s) => (s as PromiseFulfilledResult<unknown>).value) as unknown as T;
}

/** The eight refresh calls, started at once; applied only when all succeed. */
async function readEverything(): Promise<RefreshAnswers> {
  const [system, providers, config, packages, newApiStatus, envProxy, session, log] = await allOrFirstRejection([
    api.getSystemStatus(),
    api.getProviderDefinitions(),
    api.readCodexConfig(),
    api.getInstallPackages(),
    api.getNewApiStatus(),
    api.readEnvProxyConfig(),
    api.getInstallSession(),
    api.readInstallLog(),
  ]);
  return { system, providers, config, packages, newApiStatus, envProxy, session, log };
}

export function useAppModel(): AppModel {
  const [state, dispatch] = useReducer(appReducer, initialAppState);

  const rereadLog = useCallback(async () => {
    try {
      dispatch({ type: 'log', log: await api.readInstallLog() });
    } catch {
      // A failed log re-read leaves the last log on screen.
    }
  }, []);

  const rereadSession = useCallback(async () => {
    try {
      dispatch({ type: 'session', session: await api.getInstallSession() });
    } catch {
      // Not shown: the next refresh brings the session back.
    }
  }, []);

  const refreshAll = useCallback(async (options?: RefreshOptions) => {
    const startedAt = performance.now();
    dispatch({ type: 'refresh-started', keepPage: options?.keepPage === true });
    try {
      dispatch({ type: 'refreshed', answers: await readEverything() });
    } catch (reason) {
      dispatch({ type: 'refresh-failed', error: getErrorMessage(reason) });
    } finally {
      dispatch({ type: 'refresh-ended' });
      noteRefresh(startedAt, performance.now());
    }
  }, []);

  const lastLogRead = useRef(0);
  /** Each package's status as its last progress record had it. */
  const lastStatus = useRef(new Map<string, DownloadStatus>());

  // Subscribed before the first refresh starts (below), so no record can
  // fall between the session it reads and the subscription.
  useLayoutEffect(() => {
    const unlisten = api.onDownloadProgress((item) => {
      dispatch({ type: 'progress', item });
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
    });
    return unlisten;
  }, [rereadLog, rereadSession, refreshAll]);

  // Started before the first paint, so the calls are under way while the
  // loading band is drawn.
  useLayoutEffect(() => {
    void refreshAll();
  }, [refreshAll]);

  const { selectedPackages } = state.install;
  const downloadPackages = useCallback(async () => {
    dispatch({ type: 'download-started' });
    try {
      dispatch({ type: 'download-answered', result: await api.downloadInstallPackages(selectedPackages) });
      dispatch({ type: 'log', log: await api.readInstallLog() });
      await refreshAll();
    } catch (reason) {
      dispatch({ type: 'download-failed', error: getErrorMessage(reason) });
      await rereadSession();
      await rereadLog();
    }
  }, [selectedPackages, refreshAll, rereadLog, rereadSession]);

  const setPage = useCallback((page: PageName) => dispatch({ type: 'page', page }), []);
  const setConfig = useCallback((config: CodexConfigState) => dispatch({ type: 'config', config }), []);
  const setEnvProxy = useCallback((envProxy: EnvProxyState) => dispatch({ type: 'env-proxy', envProxy }), []);
  const setSelectedPackages = useCallback((ids: string[]) => dispatch({ type: 'select', ids }), []);

  return {
    ...state.install,
    ...state.configuration,
    page: state.page,
    loading: state.loading,
    keepingPage: state.keepingPage,
    error: state.error,
    setPage,
    setConfig,
    setEnvProxy,
    setSelectedPackages,
    refreshAll,
    downloadPackages,
  };
}
