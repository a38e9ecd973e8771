// The page's state and the pure functions that change it. The state has two
// halves, one per page: the install half (the machine, the catalogue, the
// ticked packages and the current run) and the configuration half (provider
// lines, the Codex configuration, the relay status and the proxy). Around
// them: the page shown and the refresh's own state.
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

export interface InstallState {
  system: SystemStatus | null;
  installPackages: InstallPackage[];
  selectedPackages: string[];
  installRunning: boolean;
  installProgress: ProgressMap;
  downloadResult: DownloadBatchResult | null;
  installLog: InstallLogState | null;
  downloadError: ErrorValue | null;
}

export interface ConfigurationState {
  providers: ProviderDefinition[];
  config: CodexConfigState | null;
  newApiStatus: NewApiStatus | null;
  envProxy: EnvProxyState | null;
}

export interface AppState {
  page: PageName;
  loading: boolean;
  /** True while a refresh that keeps the configuration page runs. */
  keepingPage: boolean;
  error: ErrorValue | null;
  install: InstallState;
  configuration: ConfigurationState;
}

/** The answers of one refresh's eight calls, all of which succeeded. */
export interface RefreshAnswers {
  system: SystemStatus;
  providers: ProviderDefinition[];
  config: CodexConfigState;
  packages: InstallPackage[];
  newApiStatus: NewApiStatus;
  envProxy: EnvProxyState;
  session: InstallSessionSnapshot;
  log: InstallLogState;
}

export type AppAction =
  | { type: 'page'; page: PageName }
  | { type: 'refresh-started'; keepPage: boolean }
  | { type: 'refreshed'; answers: RefreshAnswers }
  | { type: 'refresh-failed'; error: ErrorValue }
  | { type: 'refresh-ended' }
  // The install half.
  | { type: 'session'; session: InstallSessionSnapshot }
  | { type: 'log'; log: InstallLogState }
  | { type: 'progress'; item: DownloadProgress }
  | { type: 'select'; ids: string[] }
  | { type: 'download-started' }
  | { type: 'download-answered'; result: DownloadBatchResult }
  | { type: 'download-failed'; error: ErrorValue }
  // The configuration half.
  | { type: 'config'; config: CodexConfigState }
  | { type: 'env-proxy'; envProxy: EnvProxyState };

const RUNNING_STATUSES = new Set<DownloadStatus>(['starting', 'downloading', 'installing']);

export const initialAppState: AppState = {
  page: 'install',
  loading: true,
  keepingPage: false,
  error: null,
  install: {
    system: null,
    installPackages: [],
    selectedPackages: [],
    installRunning: false,
    installProgress: {},
    downloadResult: null,
    installLog: null,
    downloadError: null,
  },
  configuration: { providers: [], config: null, newApiStatus: null, envProxy: null },
};

export function progressMapOf(progress: readonly DownloadProgress[]): ProgressMap {
  const map: ProgressMap = {};
  for (const item of progress) map[item.packageId] = item;
  return map;
}

/** The ids ticked when nothing is ticked: default-selected or required rows, in catalogue order. */
export function defaultSelection(packages: readonly InstallPackage[]): string[] {
  return packages.filter((p) => p.selectedByDefault || p.required).map((p) => p.id);
}

/** The run as the backend's session has it. */
function withSession(state: InstallState, session: InstallSessionSnapshot): InstallState {
  return {
    ...state,
    installRunning: session.running,
    installProgress: progressMapOf(session.progress),
    downloadResult: session.result ?? null,
  };
}

/** Nothing ticked while idle: the default selection comes back. */
function withDefaultSelection(state: InstallState): InstallState {
  if (state.installPackages.length === 0 || state.selectedPackages.length > 0 || state.installRunning) {
    return state;
  }
  const defaults = defaultSelection(state.installPackages);
  return defaults.length > 0 ? { ...state, selectedPackages: defaults } : state;
}

function applyToInstall(state: InstallState, action: AppAction): InstallState {
  switch (action.type) {
    case 'refreshed': {
      const { system, packages, session, log } = action.answers;
      return { ...withSession(state, session), system, installPackages: packages, installLog: log };
    }
    case 'session':
      return withSession(state, action.session);
    case 'log':
      return { ...state, installLog: action.log };
    case 'progress': {
      const { item } = action;
      return {
        ...state,
        installProgress: { ...state.installProgress, [item.packageId]: item },
        installRunning: state.installRunning || RUNNING_STATUSES.has(item.status),
      };
    }
    case 'select':
      return { ...state, selectedPackages: action.ids };
    case 'download-started':
      return {
        ...state,
        installRunning: true,
        downloadError: null,
        downloadResult: null,
        installLog: null,
        installProgress: {},
      };
    case 'download-answered':
      return { ...state, downloadResult: action.result };
    case 'download-failed':
      return { ...state, downloadError: action.error };
    default:
      return state;
  }
}

export function installReducer(state: InstallState, action: AppAction): InstallState {
  const next = applyToInstall(state, action);
  return next === state ? state : withDefaultSelection(next);
}

export function configurationReducer(state: ConfigurationState, action: AppAction): ConfigurationState {
  switch (action.type) {
    case 'refreshed': {
      const { providers, config, newApiStatus, envProxy } = action.answers;
      return { providers, config, newApiStatus, envProxy };
    }
    case 'config':
      return { ...state, config: action.config };
    case 'env-proxy':
      return { ...state, envProxy: action.envProxy };
    default:
      return state;
  }
}

/** The state the page starts in: loading, or already refreshed with `answers`. */
export function startingState(answers: RefreshAnswers | null): AppState {
  if (!answers) return initialAppState;
  const steps: AppAction[] = [
    { type: 'refresh-started', keepPage: false },
    { type: 'refreshed', answers },
    { type: 'refresh-ended' },
  ];
  return steps.reduce(appReducer, initialAppState);
}

export function appReducer(state: AppState, action: AppAction): AppState {
  switch (action.type) {
    case 'page':
      return { ...state, page: action.page };
    case 'refresh-started':
      return { ...state, loading: true, keepingPage: action.keepPage, error: null };
    case 'refresh-failed':
      return { ...state, error: action.error };
    case 'refresh-ended':
      return { ...state, loading: false, keepingPage: false };
    default: {
      const install = installReducer(state.install, action);
      const configuration = configurationReducer(state.configuration, action);
      if (install === state.install && configuration === state.configuration) return state;
      return { ...state, install, configuration };
    }
  }
}
