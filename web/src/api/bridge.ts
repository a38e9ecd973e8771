import type {
  BackupDescriptions,
  CancelDownloadResult,
  CodexBridge,
  CodexConfigState,
  ConfigCheck,
  ConfigPreview,
  CodexRun,
  ConnectionTest,
  DownloadBatchResult,
  DownloadProgress,
  EnvProxyState,
  EnvProxyWriteResult,
  ErrorValue,
  InstallLogState,
  InstallPackage,
  InstallSessionSnapshot,
  ModelListResult,
  NewApiStatus,
  ProviderBalance,
  ProviderDefinition,
  SessionList,
  SystemStatus,
  WriteResult,
} from './types';

export const DESKTOP_RUNTIME_REQUIRED: ErrorValue = {
  code: 'desktop_runtime_required',
  message: '请通过桌面运行方式打开应用，浏览器预览只能查看界面。',
};

export const UNKNOWN_ERROR_MESSAGE = '操作没有完成，请稍后重试。';

export const DOWNLOAD_PROGRESS_EVENT = 'install-download-progress';
export const CONNECTION_PROGRESS_EVENT = 'provider-test-progress';

function bridge(): CodexBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__CODEX_BRIDGE__;
}

/**
 * Invokes one backend command. Outside the desktop shell there is no bridge,
 * and every call fails at once without sending anything.
 */
export function call<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  const b = bridge();
  if (!b) {
    return Promise.reject({ ...DESKTOP_RUNTIME_REQUIRED, detail: null });
  }
  try {
    const answer = args === undefined ? b.invoke(command) : b.invoke(command, args);
    return Promise.resolve(answer) as Promise<T>;
  } catch (fault) {
    return Promise.reject(fault);
  }
}

/** Normalises any rejection into the page's error value. */
export function getErrorMessage(error: unknown): ErrorValue {
  if (typeof error === 'object' && error !== null && 'message' in error) {
    const { code, message, detail } = error as { code?: unknown; message: unknown; detail?: unknown };
    const value: ErrorValue = {
      code: code === undefined || code === null ? 'unknown' : String(code),
      message: String(message),
    };
    if (typeof detail === 'string') value.detail = detail;
    return value;
  }
  return { code: 'unknown', message: UNKNOWN_ERROR_MESSAGE };
}

export const api = {
  getSystemStatus: () => call<SystemStatus>('get_system_status'),
  getProviderDefinitions: () => call<ProviderDefinition[]>('get_provider_definitions'),
  readCodexConfig: () => call<CodexConfigState>('read_codex_config'),
  getInstallPackages: () => call<InstallPackage[]>('get_install_packages'),
  getInstallSession: () => call<InstallSessionSnapshot>('get_install_session'),
  downloadInstallPackages: (packageIds: string[]) =>
    call<DownloadBatchResult>('download_install_packages', { packageIds }),
  cancelInstallDownload: () => call<CancelDownloadResult>('cancel_install_download'),
  readInstallLog: () => call<InstallLogState>('read_install_log'),
  openInstallLog: () => call<null>('open_install_log'),
  openInstallDir: () => call<null>('open_install_dir'),
  writeDeepSeekConfig: (apiKey: string) => call<WriteResult>('write_deepseek_config', { apiKey }),
  getNewApiStatus: () => call<NewApiStatus>('get_newapi_status'),
  listNewApiModels: (token: string) => call<ModelListResult>('list_newapi_models', { token }),
  writeNewApiConfig: (token: string, model: string) =>
    call<WriteResult>('write_newapi_config', { token, model }),
  restoreBackup: (backupName: string) => call<WriteResult>('restore_backup', { backupName }),
  readEnvProxyConfig: () => call<EnvProxyState>('read_env_proxy_config'),
  writeEnvProxyConfig: (enabled: boolean, port: number) =>
    call<EnvProxyWriteResult>('write_env_proxy_config', { enabled, port }),
  openUrl: (url: string) => call<null>('open_url', { url }),
  openPath: (path: string) => call<null>('open_path', { path }),
  openInstaller: (packageId: string, path: string) =>
    call<null>('open_installer', { packageId, path }),
  previewDeepSeekConfig: (apiKey: string) => call<ConfigPreview>('preview_deepseek_config', { apiKey }),
  previewNewApiConfig: (token: string, model: string) =>
    call<ConfigPreview>('preview_newapi_config', { token, model }),
  previewRestoreBackup: (backupName: string) => call<ConfigPreview>('preview_restore_backup', { backupName }),
  checkCodexConfig: () => call<ConfigCheck>('check_codex_config'),
  fixCodexConfig: (ids: string[]) => call<WriteResult>('fix_codex_config', { ids }),
  previewFixCodexConfig: (ids: string[]) => call<ConfigPreview>('preview_fix_codex_config', { ids }),
  listCodexSessions: () => call<SessionList>('list_codex_sessions'),
  describeBackups: () => call<BackupDescriptions>('describe_backups'),
  testProviderConnection: () => call<ConnectionTest>('test_provider_connection'),
  getProviderBalance: () => call<ProviderBalance>('get_provider_balance'),
  runCodexLiveTest: () => call<CodexRun>('run_codex_live_test'),
  reportPageError: (part: string, message: string) => call<null>('report_page_error', { part, message }),
  /** The stage a running live test has reached ("connected": the service answered, no text yet). */
  onConnectionProgress: (handler: (stage: string) => void): (() => void) => {
    const b = bridge();
    if (!b) return () => {};
    return b.listen(CONNECTION_PROGRESS_EVENT, (payload) => {
      const stage = (payload as { stage?: unknown } | null)?.stage;
      if (typeof stage === 'string') handler(stage);
    });
  },
  onDownloadProgress: (handler: (item: DownloadProgress) => void): (() => void) => {
    const b = bridge();
    if (!b) return () => {};
    return b.listen(DOWNLOAD_PROGRESS_EVENT, (payload) => {
      if (isDownloadProgress(payload)) handler(payload);
    });
  },
};

// A record is taken as it comes once it names a package and a status; the
// backend sends only the statuses of `DownloadStatus`.
function isDownloadProgress(payload: unknown): payload is DownloadProgress {
  return (
    typeof payload === 'object' &&
    payload !== null &&
    typeof (payload as { packageId?: unknown }).packageId === 'string' &&
    typeof (payload as { status?: unknown }).status === 'string'
  );
}

/** Opens something through the backend; neither answer nor failure is shown. */
export function fireAndForget(opening: Promise<unknown>): void {
  opening.catch(() => {});
}
