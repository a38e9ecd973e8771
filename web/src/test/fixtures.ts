import type {
  CodexVerification,
  ConfigCheck,
  ConfigPreview,
  ConnectionTestResult,
  CodexConfigState,
  DownloadBatchResult,
  DownloadProgress,
  EnvProxyState,
  InstallLogState,
  InstallPackage,
  InstallSessionSnapshot,
  NewApiStatus,
  BalanceResult,
  ProviderDefinition,
  SessionSwitch,
  SystemStatus,
  VerdictStatus,
  WriteResult,
} from '../api/types';

export function systemStatus(overrides: Partial<SystemStatus> = {}): SystemStatus {
  return {
    osName: 'macOS',
    osVersion: '14.5',
    arch: 'aarch64',
    supported: true,
    supportMessage: '当前系统在首版支持范围内。',
    downloadsDir: '/Users/u/Library/Application Support/bond.brelk.codex-installer/installers',
    codexInstalled: false,
    codexPath: null,
    codexVersion: null,
    configDir: '/Users/u/.codex',
    configWritable: true,
    networkChecks: [
      { name: 'Codex 快捷下载源', url: 'https://dl.example', reachable: true, message: 'HTTP 200 OK' },
      { name: 'NewAPI', url: 'https://relay.example/api/status', reachable: true, message: 'HTTP 200 OK' },
    ],
    ...overrides,
  };
}

export function providers(): ProviderDefinition[] {
  return [
    {
      id: 'deepseek',
      displayName: 'DeepSeek 官方 API',
      baseUrl: 'https://api.deepseek.example/',
      wireApi: 'responses',
      defaultModel: 'deepseek-v4-flash',
      supportedModels: ['deepseek-v4-flash'],
      docsUrl: 'https://docs.deepseek.example/zh-cn/quick_start/agent_integrations/codex/',
      consoleUrl: 'https://console.deepseek.example/',
      keyUrl: 'https://console.deepseek.example/api_keys',
      verifiedAt: '2026-08-03',
      notes: ['官方文档当前要求 experimental_bearer_token', '写入 models.json 官方模型目录'],
    },
    {
      id: 'newapi',
      displayName: 'NewAPI 第三方中转服务',
      baseUrl: 'https://relay.example/v1',
      wireApi: 'responses',
      defaultModel: '由服务端模型列表决定',
      supportedModels: [],
      docsUrl: 'https://docs.example/newapi',
      consoleUrl: 'https://relay.example',
      keyUrl: null,
      verifiedAt: '2026-08-03',
      notes: ['固定 HTTPS 域名', '登录与 Token 创建契约仍需项目所有者确认'],
    },
  ];
}

export function configState(overrides: Partial<CodexConfigState> = {}): CodexConfigState {
  return {
    path: '/Users/u/.codex/config.toml',
    modelsPath: '/Users/u/.codex/models.json',
    exists: false,
    parseable: true,
    status: '未配置',
    currentProvider: null,
    currentModel: null,
    lastModified: null,
    backups: [],
    error: null,
    ...overrides,
  };
}

/**
 * What the installed Codex said of a configuration: by default, that it loads
 * it. The status follows `accepted` unless it is given.
 */
export function verification(overrides: Partial<CodexVerification> = {}): CodexVerification {
  const accepted = overrides.accepted === undefined ? true : overrides.accepted;
  const status: VerdictStatus = accepted === true ? 'accepted' : accepted === false ? 'refused' : 'unknown';
  return {
    codexPath: '/opt/homebrew/bin/codex',
    codexVersion: '0.130.0',
    accepted,
    message: '配置可以加载。',
    status,
    warnings: [],
    ...overrides,
  };
}

/** What a change of line does to Codex's session lists: by default, DeepSeek to NewAPI hiding 12. */
export function sessionSwitch(overrides: Partial<SessionSwitch> = {}): SessionSwitch {
  return {
    fromProvider: 'deepseek',
    toProvider: 'newapi',
    hiddenSessions: 12,
    shownSessions: 0,
    complete: true,
    message: '切换后，Codex 的会话列表（桌面应用和 resume --last）将不再显示 deepseek 线路的 12 个会话；切换回 deepseek 即可再次看到它们。',
    ...overrides,
  };
}

/** A change that succeeded, on a machine without Codex to ask. */
export function writeResult(overrides: Partial<WriteResult> = {}): WriteResult {
  return {
    ok: true,
    message: '配置已写入，并已重新读取配置文件。',
    backup: null,
    config: configState({ status: '已配置 x / y' }),
    notice: null,
    verification: null,
    sessionSwitch: null,
    ...overrides,
  };
}

/** A preview that would change nothing and finds nothing. */
export function configPreview(overrides: Partial<ConfigPreview> = {}): ConfigPreview {
  return { summary: '', files: [], findings: [], notice: null, sessionSwitch: null, ...overrides };
}

/** A check that finds nothing, made without Codex. */
export function configCheck(overrides: Partial<ConfigCheck> = {}): ConfigCheck {
  return { findings: [], verification: null, ...overrides };
}

export function codexPackage(overrides: Partial<InstallPackage> = {}): InstallPackage {
  return {
    id: 'codex-mac-arm64',
    name: 'Codex / ChatGPT 桌面端',
    description: 'Apple 芯片 Mac 安装包',
    category: 'codex',
    required: false,
    selectedByDefault: true,
    url: 'https://mirror.example/latest/mac-arm64',
    fileName: 'Codex-macOS-arm64.dmg',
    sourceHost: 'mirror.example',
    installed: false,
    installHint: '下载后打开 DMG，把应用拖入“应用程序”。',
    ...overrides,
  };
}

export function flclashPackage(overrides: Partial<InstallPackage> = {}): InstallPackage {
  return {
    id: 'flclash-mac-arm64',
    name: 'FLClash',
    description: 'Apple 芯片 Mac，可选代理工具',
    category: 'optional',
    required: false,
    selectedByDefault: false,
    url: 'https://dl.example/assets/FlClash-0.8.94-macos-arm64-3acab87e.dmg',
    fileName: 'FlClash-0.8.94-macos-arm64.dmg',
    sourceHost: 'dl.example',
    installed: false,
    installHint: '可选项。下载后打开 DMG 安装。',
    ...overrides,
  };
}

export function newApiStatus(overrides: Partial<NewApiStatus> = {}): NewApiStatus {
  return {
    baseUrl: 'https://relay.example',
    apiBaseUrl: 'https://relay.example/v1',
    reachable: true,
    version: 'v0.9.1',
    systemName: 'Relay',
    passwordLoginEnabled: true,
    turnstileCheck: false,
    emailVerification: null,
    quotaPerUnit: 500000,
    quotaDisplayType: 'USD',
    displayInCurrency: null,
    currencySymbol: null,
    docsLink: null,
    checkedAt: '2026-08-03T14:05:09+08:00',
    message: '已读取公开服务状态。',
    ...overrides,
  };
}

export function envProxyState(overrides: Partial<EnvProxyState> = {}): EnvProxyState {
  const port = overrides.port ?? 7890;
  return {
    envPath: '/Users/u/.codex/.env',
    enabled: false,
    port,
    proxyUrl: `http://127.0.0.1:${port}`,
    variables: [],
    message: '未设置永久环境代理。',
    ...overrides,
  };
}

export function progress(overrides: Partial<DownloadProgress> & { packageId?: string } = {}): DownloadProgress {
  return {
    packageId: 'codex-mac-arm64',
    status: 'downloading',
    downloaded: 0,
    total: null,
    speedBytesPerSec: 0,
    message: '正在下载。',
    path: null,
    sha256: null,
    logPath: null,
    ...overrides,
  };
}

export function batchResult(overrides: Partial<DownloadBatchResult> = {}): DownloadBatchResult {
  return {
    ok: true,
    message: '所选安装包已下载到安装目录，请打开安装包并按系统提示完成安装。',
    downloadsDir: '/work/installers',
    logPath: '/work/logs/install-20260803-140509.log',
    results: [
      {
        packageId: 'codex-mac-arm64',
        ok: true,
        path: '/work/installers/Codex-macOS-arm64.dmg',
        sha256: 'ab'.repeat(32),
        message: '下载完成。',
        logPath: '/work/logs/install-20260803-140509.log',
      },
    ],
    ...overrides,
  };
}

export function session(overrides: Partial<InstallSessionSnapshot> = {}): InstallSessionSnapshot {
  return { running: false, selectedIds: [], progress: [], result: null, logPath: null, ...overrides };
}

export function installLog(overrides: Partial<InstallLogState> = {}): InstallLogState {
  return { path: null, text: '', exists: false, ...overrides };
}

export function providerBalance(overrides: Partial<BalanceResult> = {}): BalanceResult {
  return {
    provider: 'deepseek',
    currency: 'CNY',
    available: '12.34',
    total: '20.00',
    unlimited: false,
    asOf: '2026-12-16T02:00:00+08:00',
    currencies: [{ currency: 'CNY', total: '20.00', granted: '0.00', toppedUp: '20.00', available: '12.34' }],
    unavailableReason: null,
    quotaNote: null,
    name: null,
    used: null,
    expiresAt: null,
    expired: false,
    route: '直连',
    ...overrides,
  };
}

export function connectionTest(overrides: Partial<ConnectionTestResult> = {}): ConnectionTestResult {
  return {
    ok: true,
    provider: 'deepseek',
    model: 'deepseek-v4-flash',
    baseUrl: 'https://api.deepseek.example/',
    status: 200,
    firstEventMs: 820,
    totalMs: 1310,
    diagnosis: null,
    detail: null,
    route: '直连',
    ...overrides,
  };
}
