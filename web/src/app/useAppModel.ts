import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { api, getErrorMessage } from '../api/bridge';
import { noteRefresh } from './renderProbe';
import type {
  CodexConfigState,
  DownloadBatchResult,
  DownloadProgress,
  DownloadStatus,
  EnvProxyState,
  ErrorValue,
  InstallLogState,
  InstallPackage,
  InstallSessionSnapshot,
  NewApiStatus,
  ProviderDefinition,
  SystemStatus,
} from '../api/types';

export type PageName = 'install' | 'config';
export type ProgressMap = Record<string, DownloadProgress>;

/** While bytes stream in, the log is re-read at most this often. */
export const LOG_REREAD_INTERVAL_MS = 1000;

const RUNNING_STATUSES = new Set<DownloadStatus>(['starting', 'downloading', 'installing']);
const SETTLED_STATUSES = new Set<DownloadStatus>(['complete', 'installed', 'error']);

export interface RefreshOptions {
  /**
   * Keep the configuration page's own state through this refresh (used after
   * a successful provider write, so the success notice stays).
   */
  keepPage?: boolean;
}

export interface AppModel {
  page: PageName;
  setPage: (page: PageName) => void;
  system: SystemStatus | null;
  config: CodexConfigState | null;
  setConfig: (config: CodexConfigState) => void;
  providers: ProviderDefinition[];
  installPackages: InstallPackage[];
  newApiStatus: NewApiStatus | null;
  envProxy: EnvProxyState | null;
  setEnvProxy: (state: EnvProxyState) => void;
  selectedPackages: string[];
  setSelectedPackages: (ids: string[]) => void;
  installRunning: boolean;
  installProgress: ProgressMap;
  downloadResult: DownloadBatchResult | null;
  installLog: InstallLogState | null;
  downloadError: ErrorValue | null;
  loading: boolean;
  /** True while a refresh that keeps the configuration page runs. */
  keepingPage: boolean;
  error: ErrorValue | null;
  refreshAll: (options?: RefreshOptions) => Promise<void>;
  downloadPackages: () => Promise<void>;
}

export function progressMapOf(progress: readonly DownloadProgress[]): ProgressMap {
  const map: ProgressMap = {};
  for (const item of progress) map[item.packageId] = item;
  return map;
}

/** The ids ticked when nothing is ticked: default-selected or required rows, in catalogue order. */
export function defaultSelection(packages: readonly InstallPackage[]): string[] {
  return packages.filter((p) => p.selectedByDefault || p.required).map((p) => p.id);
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

export function useAppModel(): AppModel {
  const [page, setPage] = useState<PageName>('install');
  const [system, setSystem] = useState<SystemStatus | null>(null);
  const [config, setConfig] = useState<CodexConfigState | null>(null);
  const [providers, setProviders] = useState<ProviderDefinition[]>([]);
  const [installPackages, setInstallPackages] = useState<InstallPackage[]>([]);
  const [newApiStatus, setNewApiStatus] = useState<NewApiStatus | null>(null);
  const [envProxy, setEnvProxy] = useState<EnvProxyState | null>(null);
  const [selectedPackages, setSelectedPackages] = useState<string[]>([]);
  const [installRunning, setInstallRunning] = useState(false);
  const [installProgress, setInstallProgress] = useState<ProgressMap>({});
  const [downloadResult, setDownloadResult] = useState<DownloadBatchResult | null>(null);
  const [installLog, setInstallLog] = useState<InstallLogState | null>(null);
  const [downloadError, setDownloadError] = useState<ErrorValue | null>(null);
  const [loading, setLoading] = useState(true);
  const [keepingPage, setKeepingPage] = useState(false);
  const [error, setError] = useState<ErrorValue | null>(null);

  const applySession = useCallback((session: InstallSessionSnapshot) => {
    setInstallRunning(session.running);
    setInstallProgress(progressMapOf(session.progress));
    setDownloadResult(session.result ?? null);
  }, []);

  const rereadLog = useCallback(async () => {
    try {
      setInstallLog(await api.readInstallLog());
    } catch {
      // A failed log re-read leaves the last log on screen.
    }
  }, []);

  const rereadSession = useCallback(async () => {
    try {
      applySession(await api.getInstallSession());
    } catch {
      // Not shown: the next refresh brings the session back.
    }
  }, [applySession]);

  const refreshAll = useCallback(
    async (options?: RefreshOptions) => {
      const startedAt = performance.now();
      setLoading(true);
      setKeepingPage(options?.keepPage === true);
      setError(null);
      try {
        const [
          nextSystem,
          nextProviders,
          nextConfig,
          nextPackages,
          nextNewApi,
          nextEnvProxy,
          session,
          log,
        ] = await allOrFirstRejection<
          [
            SystemStatus,
            ProviderDefinition[],
            CodexConfigState,
            InstallPackage[],
            NewApiStatus,
            EnvProxyState,
            InstallSessionSnapshot,
            InstallLogState,
          ]
        >([
          api.getSystemStatus(),
          api.getProviderDefinitions(),
          api.readCodexConfig(),
          api.getInstallPackages(),
          api.getNewApiStatus(),
          api.readEnvProxyConfig(),
          api.getInstallSession(),
          api.readInstallLog(),
        ]);
        setSystem(nextSystem);
        setProviders(nextProviders);
        setConfig(nextConfig);
        setInstallPackages(nextPackages);
        setNewApiStatus(nextNewApi);
        setEnvProxy(nextEnvProxy);
        applySession(session);
        setInstallLog(log);
      } catch (reason) {
        setError(getErrorMessage(reason));
      } finally {
        setLoading(false);
        setKeepingPage(false);
        noteRefresh(startedAt, performance.now());
      }
    },
    [applySession],
  );

  const lastLogRead = useRef(0);

  // Subscribed before the first refresh starts (below), so no record can
  // fall between the session it reads and the subscription.
  useLayoutEffect(() => {
    const unlisten = api.onDownloadProgress((item) => {
      setInstallProgress((previous) => ({ ...previous, [item.packageId]: item }));
      if (RUNNING_STATUSES.has(item.status)) setInstallRunning(true);
      const now = Date.now();
      if (now - lastLogRead.current > LOG_REREAD_INTERVAL_MS || item.status !== 'downloading') {
        lastLogRead.current = now;
        void rereadLog();
      }
      if (SETTLED_STATUSES.has(item.status)) {
        void rereadSession().then(rereadLog);
      }
    });
    return unlisten;
  }, [rereadLog, rereadSession]);

  // Started before the first paint, so the calls are under way while the
  // loading band is drawn.
  useLayoutEffect(() => {
    void refreshAll();
  }, [refreshAll]);

  // Nothing ticked while idle: put the default selection back, before the
  // rows are painted unticked.
  useLayoutEffect(() => {
    if (installPackages.length === 0 || selectedPackages.length > 0 || installRunning) return;
    const defaults = defaultSelection(installPackages);
    if (defaults.length > 0) setSelectedPackages(defaults);
  }, [installPackages, selectedPackages.length, installRunning]);

  const downloadPackages = useCallback(async () => {
    setInstallRunning(true);
    setDownloadError(null);
    setDownloadResult(null);
    setInstallLog(null);
    setInstallProgress({});
    try {
      const result = await api.downloadInstallPackages(selectedPackages);
      setDownloadResult(result);
      setInstallLog(await api.readInstallLog());
      await refreshAll();
    } catch (reason) {
      setDownloadError(getErrorMessage(reason));
      await rereadSession();
      await rereadLog();
    }
  }, [selectedPackages, refreshAll, rereadLog, rereadSession]);

  return {
    page,
    setPage,
    system,
    config,
    setConfig,
    providers,
    installPackages,
    newApiStatus,
    envProxy,
    setEnvProxy,
    selectedPackages,
    setSelectedPackages,
    installRunning,
    installProgress,
    downloadResult,
    installLog,
    downloadError,
    loading,
    keepingPage,
    error,
    refreshAll,
    downloadPackages,
  };
}
