// Shapes of the backend's answers, as the commands send them. Optional values
// arrive as JSON null, never as a missing key.

export type StatusKind = 'ok' | 'error' | 'blocked' | 'warning' | 'loading' | 'idle';

/** Every failure the page shows, after normalisation by `getErrorMessage`. */
export interface ErrorValue {
  code: string;
  message: string;
  detail?: string;
}

export interface UiError {
  code: string;
  message: string;
  detail: string | null;
}

export interface NetworkCheck {
  name: string;
  url: string;
  reachable: boolean;
  message: string;
}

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

export interface BackupInfo {
  name: string;
  createdAt: string;
  configPath: string;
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

/** The installed Codex's own answer to whether it can load the configuration. */
export interface CodexVerification {
  /** The Codex that was asked. */
  codexPath: string;
  codexVersion: string | null;
  /** True: it loads; false: it refuses (`message` says why); null: it gave no verdict. */
  accepted: boolean | null;
  message: string;
}

export interface WriteResult {
  ok: boolean;
  message: string;
  /** The backup taken of the files before this change, if there were files to keep. */
  backup: BackupInfo | null;
  config: CodexConfigState;
  /** Something the user should know about how the change was made (the old file replaced whole). */
  notice: string | null;
  /** Null when no Codex is installed to ask. */
  verification: CodexVerification | null;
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

/** A package's step in a run, as the backend reports it. */
export type DownloadStatus =
  | 'starting'
  | 'downloading'
  | 'complete'
  | 'error'
  | 'installing'
  | 'installed';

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

export interface PackageDownloadResult {
  packageId: string;
  ok: boolean;
  path: string | null;
  sha256: string | null;
  message: string;
  logPath: string | null;
}

export interface DownloadBatchResult {
  ok: boolean;
  message: string;
  downloadsDir: string;
  logPath: string | null;
  results: PackageDownloadResult[];
}

/** The answer of `cancel_install_download`: whether a batch was running. */
export interface CancelDownloadResult {
  cancelled: boolean;
}

export interface InstallSessionSnapshot {
  running: boolean;
  selectedIds: string[];
  progress: DownloadProgress[];
  result: DownloadBatchResult | null;
  logPath: string | null;
}

export interface InstallLogState {
  path: string | null;
  text: string;
  exists: boolean;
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

export interface ModelListResult {
  ok: boolean;
  models: string[];
  message: string;
}

export interface EnvProxyVariable {
  name: string;
  value: string | null;
  present: boolean;
}

export interface EnvProxyState {
  envPath: string;
  enabled: boolean;
  port: number;
  proxyUrl: string;
  variables: EnvProxyVariable[];
  message: string;
}

export interface EnvProxyWriteResult {
  ok: boolean;
  message: string;
  state: EnvProxyState;
}

/** One problem in the Codex configuration, as the check or a preview reports it. */
export interface Finding {
  id: string;
  /** error: Codex will not start or sends its requests elsewhere; warning: the line will not work
   * as configured; info: Codex ignores the setting. */
  severity: 'error' | 'warning' | 'info';
  message: string;
  /** The line of config.toml it is about, when it is about one. */
  line: number | null;
  fixable: boolean;
}

export interface FilePreview {
  path: string;
  existed: boolean;
  changed: boolean;
  addedLines: number;
  removedLines: number;
  /** A unified diff ("--- a/…", "+++ b/…", "@@ … @@" hunks, 3 lines of context); "" when unchanged. */
  diff: string;
}

/** What a write or a restore would change, before it is made. */
export interface ConfigPreview {
  files: FilePreview[];
  findings: Finding[];
  /** How the change would be made, when the user should know before it is (the file replaced whole). */
  notice: string | null;
}

export interface ConfigCheck {
  findings: Finding[];
  /** Null when no Codex is installed to ask. */
  verification: CodexVerification | null;
}

export interface BackupDescription {
  name: string;
  createdAt: string;
  /** RFC 3339 with the local offset; null when the backup's name holds no valid time. */
  takenAt: string | null;
  provider: string | null;
  model: string | null;
  files: string[];
  /** Whether a restore would take it: restore's own checks, run when it is described. */
  restorable: boolean;
  /** Why a restore would refuse it, in the restore's own words; null when it would not. */
  problem: string | null;
}

export interface BackupDescriptions {
  backups: BackupDescription[];
}

/** Codex's sessions of one provider (Codex resumes only those of the provider configured now). */
export interface SessionGroup {
  /** Null when the sessions name no provider. */
  provider: string | null;
  count: number;
  /** When the newest of them started (RFC 3339, as Codex wrote it). */
  newest: string;
}

export interface SessionList {
  sessions: SessionGroup[];
  /** False when the count stopped at its bound of files or time (the newest files were counted). */
  complete: boolean;
}

export interface ConnectionTest {
  ok: boolean;
  provider: string;
  model: string;
  baseUrl: string;
  status: number | null;
  firstEventMs: number | null;
  totalMs: number;
  diagnosis: { code: string; message: string } | null;
  detail: string | null;
}

/** One turn of the installed Codex on the active line ("用 Codex 实测"). */
export interface CodexRun {
  ok: boolean;
  provider: string;
  model: string;
  baseUrl: string;
  codexPath: string;
  /** The model's words when it answered. */
  answer: string | null;
  totalMs: number;
  diagnosis: { code: string; message: string } | null;
  /** Codex's own words when it failed. */
  detail: string | null;
}

/** One currency of a balance; amounts are decimal strings. */
export interface CurrencyBalance {
  currency: string;
  total: string;
  /** DeepSeek only. */
  granted: string | null;
  /** DeepSeek only. */
  toppedUp: string | null;
  available: string;
}

/**
 * The active line's balance. The top-level currency and amounts repeat the
 * first entry of `currencies` with a non-zero balance (else the first); all
 * three are null when there is no entry (an unlimited token, an account
 * without balance entries: `unavailableReason` then says why when it is not
 * the unlimited case).
 */
export interface ProviderBalance {
  provider: string;
  currency: string | null;
  available: string | null;
  total: string | null;
  unlimited: boolean;
  asOf: string;
  currencies: CurrencyBalance[];
  /** Why there is no amount to show; null when there is one (or the token is unlimited). */
  unavailableReason: string | null;
  /** Why the amounts are raw quota units instead of money; null for money. */
  quotaNote: string | null;
  /** NewAPI: the token's name; null elsewhere or when the relay gives none. */
  name: string | null;
  /** NewAPI: the quota used, in the same unit as the amounts; null elsewhere. */
  used: string | null;
  /** NewAPI: when the token expires (RFC 3339, local offset); null when it never does or elsewhere. */
  expiresAt: string | null;
  /** NewAPI: the token's expiry time has passed. */
  expired: boolean;
}

/** The object the desktop shell (or the developer tool's server) injects. */
export interface CodexBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __CODEX_BRIDGE__?: CodexBridge;
  }
}
