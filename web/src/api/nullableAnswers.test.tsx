// Every field the backend may send as null, sent as null: each answer type
// the page renders, in a row of its own, must still render its part of the
// page (never the part's error notice).
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { PART_FAILED_TITLE } from '../components/PartBoundary';
import { installFakeBridge, refreshAnswers, type Handler } from '../test/fakeBridge';
import {
  batchResult,
  codexPackage,
  configCheck,
  configState,
  connectionTest,
  envProxyState,
  installLog,
  newApiStatus,
  progress,
  providerBalance,
  providers,
  session,
  systemStatus,
  verification,
} from '../test/fixtures';

const backup = { name: 'backup-x', createdAt: 'x', configPath: '/b/config.toml' };
const activeLine = configState({
  exists: true,
  status: '已配置',
  currentProvider: 'deepseek',
  currentModel: 'deepseek-v4-flash',
  backups: [backup],
});

interface Row {
  answer: string;
  page: 'install' | 'config';
  handlers: Record<string, Handler>;
  /** Brings the answer on screen once the page is up. */
  act?: () => Promise<void>;
  /** Text the page shows once the answer has been rendered. */
  shows: string | RegExp;
}

const rows: Row[] = [
  {
    answer: 'SystemStatus',
    page: 'install',
    handlers: { get_system_status: () => systemStatus({ codexPath: null, codexVersion: null }) },
    shows: '当前电脑与环境状态',
  },
  {
    answer: 'InstallSessionSnapshot, DownloadProgress, DownloadBatchResult',
    page: 'install',
    handlers: {
      get_install_session: () =>
        session({
          progress: [progress({ total: null, path: null, sha256: null, logPath: null })],
          result: batchResult({
            logPath: null,
            results: [{ packageId: codexPackage().id, ok: false, path: null, sha256: null, message: '失败。', logPath: null }],
          }),
          logPath: null,
        }),
      read_install_log: () => installLog({ path: null }),
    },
    shows: '当前电脑与环境状态',
  },
  {
    answer: 'CodexConfigState',
    page: 'config',
    handlers: {
      read_codex_config: () =>
        configState({ currentProvider: null, currentModel: null, lastModified: null, error: null }),
    },
    shows: '配置与恢复',
  },
  {
    answer: 'ProviderDefinition, NewApiStatus',
    page: 'config',
    handlers: {
      get_provider_definitions: () => providers().map((p) => ({ ...p, keyUrl: null })),
      get_newapi_status: () =>
        newApiStatus({
          version: null,
          systemName: null,
          passwordLoginEnabled: null,
          turnstileCheck: null,
          emailVerification: null,
          quotaPerUnit: null,
          quotaDisplayType: null,
          displayInCurrency: null,
          currencySymbol: null,
          docsLink: null,
        }),
    },
    act: async () => userEvent.setup().click(screen.getByRole('tab', { name: 'NewAPI 中转' })),
    shows: 'NewAPI 中转',
  },
  {
    answer: 'EnvProxyState',
    page: 'config',
    handlers: {
      read_env_proxy_config: () =>
        envProxyState({ variables: [{ name: 'HTTPS_PROXY', value: null, present: false }] }),
    },
    shows: '配置与恢复',
  },
  {
    answer: 'BackupDescriptions',
    page: 'config',
    handlers: {
      read_codex_config: () => activeLine,
      describe_backups: () => ({
        backups: [{ name: backup.name, createdAt: backup.createdAt, takenAt: null, provider: null, model: null, files: [] }],
      }),
    },
    shows: 'x · 备份内容：未配置线路',
  },
  {
    answer: 'BalanceResult',
    page: 'config',
    handlers: {
      read_codex_config: () => activeLine,
      get_provider_balance: () =>
        providerBalance({
          currency: null,
          available: null,
          total: null,
          currencies: [],
          unavailableReason: null,
          quotaNote: null,
          name: null,
          used: null,
          expiresAt: null,
        }),
    },
    shows: '余额不可用',
  },
  {
    answer: 'ConnectionTestResult',
    page: 'config',
    handlers: {
      read_codex_config: () => activeLine,
      test_provider_connection: () =>
        connectionTest({ ok: false, status: null, firstEventMs: null, diagnosis: null, detail: null }),
    },
    act: async () => userEvent.setup().click(screen.getByRole('button', { name: '测试连接' })),
    shows: '连接没有成功。',
  },
  {
    answer: 'ConfigCheck, CodexVerification, Finding',
    page: 'config',
    handlers: {
      read_codex_config: () => activeLine,
      check_codex_config: () =>
        configCheck({
          findings: [{ id: 'f', severity: 'warning', message: '一条发现。', line: null, fixable: false }],
          verification: verification({ codexVersion: null, accepted: null, message: '没有结论。' }),
        }),
    },
    shows: '一条发现。',
  },
];

describe('answers with every nullable field null', () => {
  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each(rows)('$answer renders', async (row) => {
    const bridge = installFakeBridge({
      ...refreshAnswers(),
      get_provider_balance: () => providerBalance(),
      describe_backups: () => ({ backups: [] }),
      check_codex_config: () => configCheck(),
      report_page_error: () => null,
      ...row.handlers,
    });
    render(<App />);
    await waitFor(() => expect(screen.getByRole('button', { name: '刷新状态' })).toBeEnabled());
    if (row.page === 'config') {
      await userEvent.setup().click(within(screen.getByRole('navigation')).getByRole('button', { name: '配置' }));
    }
    await row.act?.();
    expect(await screen.findAllByText(row.shows)).not.toHaveLength(0);
    expect(screen.queryByText(PART_FAILED_TITLE)).toBeNull();
    expect(bridge.callsOf('report_page_error')).toEqual([]);
  });
});
