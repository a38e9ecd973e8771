// Generated from the backend's command table: `make contract` runs
// `codex-assistant-dev describe | node web/scripts/generate-contract.mjs`.
// Do not edit; `make test` fails when this file is out of date.
// Optional values arrive as JSON null, never as a missing key.

export interface BackupDescription {
  name: string;
  createdAt: string;
  takenAt: string | null;
  provider: string | null;
  model: string | null;
  files: string[];
  restorable: boolean;
  problem: string | null;
}

export interface BackupDescriptions {
  backups: BackupDescription[];
}

export interface BackupInfo {
  name: string;
  createdAt: string;
  configPath: string;
}

export interface BalanceResult {
  provider: string;
  currency: string | null;
  available: string | null;
  total: string | null;
  unlimited: boolean;
  asOf: string;
  currencies: CurrencyBalance[];
  unavailableReason: string | null;
  quotaNote: string | null;
  name: string | null;
  used: string | null;
  expiresAt: string | null;
  expired: boolean;
  route: string;
}

export interface CancelDownloadResult {
  cancelled: boolean;
}

export interface CodexConfigState {
  path: string;
  modelsPath: string;
  exists: boolean;
  parseable: boolean;
  status: string;
  currentProvider: string | null;
  currentModel: string | null;
  lastModified: string | null;
  backups: BackupInfo[];
  error: UiError | null;
}

export interface CodexRunResult {
  ok: boolean;
  provider: string;
  model: string;
  baseUrl: string;
  codexPath: string;
  answer: string | null;
  totalMs: number;
  diagnosis: Diagnosis | null;
  detail: string | null;
  route: string;
}

export interface CodexVerification {
  codexPath: string;
  codexVersion: string | null;
  accepted: boolean | null;
  message: string;
  status: VerdictStatus;
  warnings: string[];
}

export interface ConfigCheck {
  findings: Finding[];
  verification: CodexVerification | null;
}

export interface ConfigPreview {
  summary: string;
  files: FilePreview[];
  findings: Finding[];
  notice: string | null;
  sessionSwitch: SessionSwitch | null;
}

export interface ConnectionProgress {
  stage: string;
}

export interface ConnectionTestResult {
  ok: boolean;
  provider: string;
  model: string;
  baseUrl: string;
  status: number | null;
  firstEventMs: number | null;
  totalMs: number;
  diagnosis: Diagnosis | null;
  detail: string | null;
  route: string;
}

export interface CurrencyBalance {
  currency: string;
  total: string;
  granted: string | null;
  toppedUp: string | null;
  available: string;
}

export interface Diagnosis {
  code: string;
  message: string;
}

export interface DownloadBatchResult {
  ok: boolean;
  message: string;
  downloadsDir: string;
  logPath: string | null;
  results: PackageDownloadResult[];
}

export interface DownloadProgress {
  packageId: string;
  status: DownloadStatus;
  downloaded: number;
  total: number | null;
  speedBytesPerSec: number;
  message: string;
  path: string | null;
  sha256: string | null;
  logPath: string | null;
}

export type DownloadStatus = 'starting' | 'downloading' | 'complete' | 'error' | 'installing' | 'installed';

export interface EnvProxyPortCheck {
  port: number;
  listening: boolean;
  warning: string | null;
}

export interface EnvProxyState {
  envPath: string;
  enabled: boolean;
  port: number;
  proxyUrl: string;
  variables: EnvProxyVariable[];
  message: string;
}

export interface EnvProxyVariable {
  name: string;
  value: string | null;
  present: boolean;
}

export interface EnvProxyWriteResult {
  ok: boolean;
  message: string;
  state: EnvProxyState;
}

export interface FilePreview {
  path: string;
  existed: boolean;
  changed: boolean;
  addedLines: number;
  removedLines: number;
  diff: string;
}

export interface Finding {
  id: string;
  severity: Severity;
  message: string;
  line: number | null;
  fixable: boolean;
}

export interface InstallLogState {
  path: string | null;
  text: string;
  exists: boolean;
}

export interface InstallPackage {
  id: string;
  name: string;
  description: string;
  category: string;
  required: boolean;
  selectedByDefault: boolean;
  url: string;
  fileName: string;
  sourceHost: string;
  installed: boolean;
  installHint: string;
}

export interface InstallSessionSnapshot {
  running: boolean;
  selectedIds: string[];
  progress: DownloadProgress[];
  result: DownloadBatchResult | null;
  logPath: string | null;
}

export interface ModelListResult {
  ok: boolean;
  models: string[];
  message: string;
}

export interface NetworkCheck {
  name: string;
  url: string;
  reachable: boolean;
  message: string;
}

export interface NewApiStatus {
  baseUrl: string;
  apiBaseUrl: string;
  reachable: boolean;
  version: string | null;
  systemName: string | null;
  passwordLoginEnabled: boolean | null;
  turnstileCheck: boolean | null;
  emailVerification: boolean | null;
  quotaPerUnit: number | null;
  quotaDisplayType: string | null;
  displayInCurrency: boolean | null;
  currencySymbol: string | null;
  docsLink: string | null;
  checkedAt: string;
  message: string;
}

export interface PackageDownloadResult {
  packageId: string;
  ok: boolean;
  path: string | null;
  sha256: string | null;
  message: string;
  logPath: string | null;
}

export interface ProviderDefinition {
  id: string;
  displayName: string;
  baseUrl: string;
  wireApi: string;
  defaultModel: string;
  supportedModels: string[];
  docsUrl: string;
  consoleUrl: string;
  keyUrl: string | null;
  verifiedAt: string;
  notes: string[];
}

export interface SessionGroup {
  provider: string | null;
  count: number;
  newest: string;
}

export interface SessionOverview {
  currentProvider: string | null;
  sessions: SessionGroup[];
  complete: boolean;
  others: SessionSummary[];
}

export interface SessionSummary {
  id: string;
  provider: string;
  startedAt: string;
  firstMessage: string;
  model: string | null;
  resumeCommand: string;
}

export interface SessionSwitch {
  fromProvider: string | null;
  toProvider: string;
  hiddenSessions: number;
  shownSessions: number;
  complete: boolean;
  message: string;
}

export type Severity = 'error' | 'warning' | 'info';

export interface SystemStatus {
  osName: string;
  osVersion: string;
  arch: string;
  supported: boolean;
  supportMessage: string;
  downloadsDir: string;
  codexInstalled: boolean;
  codexPath: string | null;
  codexVersion: string | null;
  configDir: string;
  configWritable: boolean;
  networkChecks: NetworkCheck[];
}

export interface UiError {
  code: string;
  message: string;
  detail: string | null;
}

export type VerdictStatus = 'accepted' | 'warnings' | 'refused' | 'unknown';

export interface WriteResult {
  ok: boolean;
  message: string;
  backup: BackupInfo | null;
  config: CodexConfigState;
  notice: string | null;
  verification: CodexVerification | null;
  sessionSwitch: SessionSwitch | null;
}

/** Every command: its arguments by key, and its result. */
export interface Commands {
  get_system_status: { args: Record<string, never>; result: SystemStatus };
  get_provider_definitions: { args: Record<string, never>; result: ProviderDefinition[] };
  read_codex_config: { args: Record<string, never>; result: CodexConfigState };
  get_install_packages: { args: Record<string, never>; result: InstallPackage[] };
  get_install_session: { args: Record<string, never>; result: InstallSessionSnapshot };
  download_install_packages: { args: { packageIds: string[] }; result: DownloadBatchResult };
  cancel_install_download: { args: Record<string, never>; result: CancelDownloadResult };
  read_install_log: { args: Record<string, never>; result: InstallLogState };
  open_install_log: { args: Record<string, never>; result: null };
  open_install_dir: { args: Record<string, never>; result: null };
  write_deepseek_config: { args: { apiKey: string }; result: WriteResult };
  get_newapi_status: { args: Record<string, never>; result: NewApiStatus };
  list_newapi_models: { args: { token: string }; result: ModelListResult };
  write_newapi_config: { args: { token: string; model: string }; result: WriteResult };
  restore_backup: { args: { backupName: string }; result: WriteResult };
  read_env_proxy_config: { args: Record<string, never>; result: EnvProxyState };
  write_env_proxy_config: { args: { enabled: boolean; port: number }; result: EnvProxyWriteResult };
  check_env_proxy_port: { args: { port: number }; result: EnvProxyPortCheck };
  open_url: { args: { url: string }; result: null };
  open_path: { args: { path: string }; result: null };
  open_installer: { args: { packageId: string; path: string }; result: null };
  preview_deepseek_config: { args: { apiKey: string }; result: ConfigPreview };
  preview_newapi_config: { args: { token: string; model: string }; result: ConfigPreview };
  preview_restore_backup: { args: { backupName: string }; result: ConfigPreview };
  check_codex_config: { args: Record<string, never>; result: ConfigCheck };
  fix_codex_config: { args: { ids: string[] }; result: WriteResult };
  preview_fix_codex_config: { args: { ids: string[] }; result: ConfigPreview };
  list_codex_sessions: { args: Record<string, never>; result: SessionOverview };
  describe_backups: { args: Record<string, never>; result: BackupDescriptions };
  test_provider_connection: { args: Record<string, never>; result: ConnectionTestResult };
  get_provider_balance: { args: Record<string, never>; result: BalanceResult };
  run_codex_live_test: { args: Record<string, never>; result: CodexRunResult };
  report_page_error: { args: { part: string; message: string }; result: null };
}

/** The page's call of each command: its arguments in the order the command takes them. */
export interface Api {
  getSystemStatus(): Promise<SystemStatus>;
  getProviderDefinitions(): Promise<ProviderDefinition[]>;
  readCodexConfig(): Promise<CodexConfigState>;
  getInstallPackages(): Promise<InstallPackage[]>;
  getInstallSession(): Promise<InstallSessionSnapshot>;
  downloadInstallPackages(packageIds: string[]): Promise<DownloadBatchResult>;
  cancelInstallDownload(): Promise<CancelDownloadResult>;
  readInstallLog(): Promise<InstallLogState>;
  openInstallLog(): Promise<null>;
  openInstallDir(): Promise<null>;
  writeDeepSeekConfig(apiKey: string): Promise<WriteResult>;
  getNewApiStatus(): Promise<NewApiStatus>;
  listNewApiModels(token: string): Promise<ModelListResult>;
  writeNewApiConfig(token: string, model: string): Promise<WriteResult>;
  restoreBackup(backupName: string): Promise<WriteResult>;
  readEnvProxyConfig(): Promise<EnvProxyState>;
  writeEnvProxyConfig(enabled: boolean, port: number): Promise<EnvProxyWriteResult>;
  checkEnvProxyPort(port: number): Promise<EnvProxyPortCheck>;
  openUrl(url: string): Promise<null>;
  openPath(path: string): Promise<null>;
  openInstaller(packageId: string, path: string): Promise<null>;
  previewDeepSeekConfig(apiKey: string): Promise<ConfigPreview>;
  previewNewApiConfig(token: string, model: string): Promise<ConfigPreview>;
  previewRestoreBackup(backupName: string): Promise<ConfigPreview>;
  checkCodexConfig(): Promise<ConfigCheck>;
  fixCodexConfig(ids: string[]): Promise<WriteResult>;
  previewFixCodexConfig(ids: string[]): Promise<ConfigPreview>;
  listCodexSessions(): Promise<SessionOverview>;
  describeBackups(): Promise<BackupDescriptions>;
  testProviderConnection(): Promise<ConnectionTestResult>;
  getProviderBalance(): Promise<BalanceResult>;
  runCodexLiveTest(): Promise<CodexRunResult>;
  reportPageError(part: string, message: string): Promise<null>;
}

/** Each method of `Api`: the command it calls and its argument keys, in order. */
export const apiMethods = {
  getSystemStatus: ['get_system_status', []],
  getProviderDefinitions: ['get_provider_definitions', []],
  readCodexConfig: ['read_codex_config', []],
  getInstallPackages: ['get_install_packages', []],
  getInstallSession: ['get_install_session', []],
  downloadInstallPackages: ['download_install_packages', ['packageIds']],
  cancelInstallDownload: ['cancel_install_download', []],
  readInstallLog: ['read_install_log', []],
  openInstallLog: ['open_install_log', []],
  openInstallDir: ['open_install_dir', []],
  writeDeepSeekConfig: ['write_deepseek_config', ['apiKey']],
  getNewApiStatus: ['get_newapi_status', []],
  listNewApiModels: ['list_newapi_models', ['token']],
  writeNewApiConfig: ['write_newapi_config', ['token', 'model']],
  restoreBackup: ['restore_backup', ['backupName']],
  readEnvProxyConfig: ['read_env_proxy_config', []],
  writeEnvProxyConfig: ['write_env_proxy_config', ['enabled', 'port']],
  checkEnvProxyPort: ['check_env_proxy_port', ['port']],
  openUrl: ['open_url', ['url']],
  openPath: ['open_path', ['path']],
  openInstaller: ['open_installer', ['packageId', 'path']],
  previewDeepSeekConfig: ['preview_deepseek_config', ['apiKey']],
  previewNewApiConfig: ['preview_newapi_config', ['token', 'model']],
  previewRestoreBackup: ['preview_restore_backup', ['backupName']],
  checkCodexConfig: ['check_codex_config', []],
  fixCodexConfig: ['fix_codex_config', ['ids']],
  previewFixCodexConfig: ['preview_fix_codex_config', ['ids']],
  listCodexSessions: ['list_codex_sessions', []],
  describeBackups: ['describe_backups', []],
  testProviderConnection: ['test_provider_connection', []],
  getProviderBalance: ['get_provider_balance', []],
  runCodexLiveTest: ['run_codex_live_test', []],
  reportPageError: ['report_page_error', ['part', 'message']],
} as const satisfies Record<keyof Api, readonly [keyof Commands, readonly string[]]>;

/** Every event the backend sends, with its payload. */
export interface Events {
  'install-download-progress': DownloadProgress;
  'provider-test-progress': ConnectionProgress;
}
