import { useCallback, useLayoutEffect, useReducer, useRef } from 'react';
import { api, getErrorMessage } from '../api/bridge';
import { noteRefresh } from './renderProbe';
import type { PageStart } from './pageStart';
import { readEverything } from './refresh';
import { useDownloadProgress } from './useDownloadProgress';
import {
  appReducer,
  startingState,
  type ConfigurationState,
  type InstallState,
  type PageName,
} from './appState';
import type { CodexConfigState, DownloadProgress, EnvProxyState, ErrorValue } from '../api/types';
import type { RefreshAnswers } from './appState';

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
 * The page's state and actions. With `start` (the first refresh, started
 * with the page's script), the model begins from its answers, or waits for
 * it while the loading band shows, instead of starting a refresh of its own.
 */
export function useAppModel(start?: PageStart): AppModel {
  const [state, dispatch] = useReducer(appReducer, start?.answers ?? null, startingState);
  const firstRefresh = useRef(start);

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

  const applyRefresh = useCallback(
    async (reading: Promise<RefreshAnswers>, startedAt: number, options?: RefreshOptions) => {
      dispatch({ type: 'refresh-started', keepPage: options?.keepPage === true });
      try {
        dispatch({ type: 'refreshed', answers: await reading });
      } catch (reason) {
        dispatch({ type: 'refresh-failed', error: getErrorMessage(reason) });
      } finally {
        dispatch({ type: 'refresh-ended' });
        noteRefresh(startedAt, performance.now());
      }
    },
    [],
  );

  const refreshAll = useCallback(
    (options?: RefreshOptions) => {
      const startedAt = performance.now();
      return applyRefresh(readEverything(), startedAt, options);
    },
    [applyRefresh],
  );

  const applyProgress = useCallback((item: DownloadProgress) => dispatch({ type: 'progress', item }), []);

  // Subscribed before the first refresh starts (below), so no record can
  // fall between the session it reads and the subscription; a refresh the
  // page's script started hands over the records it gathered, replayed there
  // in the same task, so none comes in between either.
  useDownloadProgress({ apply: applyProgress, rereadLog, rereadSession, refreshAll }, firstRefresh);

  // The first refresh: the one the page's script started, if any (answered
  // already, or still on its way), else one started before the first paint,
  // so the calls are under way while the loading band is drawn.
  useLayoutEffect(() => {
    const started = firstRefresh.current;
    firstRefresh.current = undefined;
    if (started?.answers) return;
    if (started?.pending) void applyRefresh(started.pending, started.startedAt);
    else void refreshAll();
  }, [applyRefresh, refreshAll]);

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
