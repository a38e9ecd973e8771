import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ConfigRestorePanel } from './ConfigSummary';
import { deferred, installFakeBridge, type Handler } from '../../test/fakeBridge';
import { openFileDiff } from '../../test/fileDiffs';
import {
  configCheck,
  configPreview,
  configState,
  connectionTest,
  providerBalance,
  verification,
  writeResult,
} from '../../test/fixtures';
import type { CodexConfigState, CodexRunResult, CodexVerification, ConfigPreview, ConnectionTestResult, Finding } from '../../api/types';

const user = () => userEvent.setup();

/** The summary with the application's part played: a new state replaces the old one. */
function Harness({ initial, codexInstalled }: { initial: CodexConfigState; codexInstalled?: boolean }) {
  const [config, setConfig] = useState(initial);
  return <ConfigRestorePanel config={config} onConfig={setConfig} onFixed={setConfig} codexInstalled={codexInstalled} />;
}

const active = (overrides: Partial<CodexConfigState> = {}) =>
  configState({ currentProvider: 'deepseek', currentModel: 'deepseek-v4-flash', status: '已配置', ...overrides });

function renderSummary(handlers: Record<string, Handler>, config: CodexConfigState = active()) {
  const bridge = installFakeBridge(handlers);
  render(<Harness initial={config} />);
  return bridge;
}

/** "修复" on the finding, then "确认修复" once the fix's preview is shown. */
async function fixAndConfirm(message: string | RegExp) {
  await user().click(await screen.findByRole('button', { name: typeof message === 'string' ? `修复：${message}` : message }));
  await screen.findByRole('heading', { name: '修复后的差异' });
  const confirm = screen.getByRole('button', { name: '确认修复' });
  await waitFor(() => expect(confirm).toHaveAttribute('aria-disabled', 'false'));
  await user().click(confirm);
}

const wireApi: Finding = {
  id: 'wire-api-chat',
  severity: 'error',
  message: 'wire_api = "chat" 已不再受支持。',
  line: 4,
  fixable: true,
};
const oldProfile: Finding = { id: 'profile', severity: 'warning', message: '旧的 profile 写法。', line: null, fixable: false };

describe('configuration check', () => {
  const checkBlock = () => screen.getByRole('region', { name: '配置检查' });

  it('lists the findings, fixes the fixable one and checks the new state again', async () => {
    let findings = [wireApi, oldProfile];
    const fixed = active({ status: '已修复' });
    const bridge = renderSummary({
      check_codex_config: () => ({ findings }),
      preview_fix_codex_config: () => configPreview(),
      fix_codex_config: () => {
        findings = [];
        return { ok: true, message: '已修复所选问题。', backup: null, config: fixed };
      },
    });
    const list = await within(checkBlock()).findByRole('list', { name: '检查结果' });
    const rows = within(list).getAllByRole('listitem');
    expect(rows[0]).toHaveTextContent('错误wire_api = "chat" 已不再受支持。第 4 行');
    expect(rows[1]).toHaveTextContent('警告旧的 profile 写法。');
    expect(within(rows[1]!).queryByRole('button')).toBeNull();

    await user().click(within(rows[0]!).getByRole('button', { name: '修复：wire_api = "chat" 已不再受支持。' }));
    // The fix shows its diff and asks first: nothing is written yet.
    expect(await within(rows[0]!).findByRole('heading', { name: '修复后的差异' })).toBeInTheDocument();
    expect(bridge.callsOf('preview_fix_codex_config')).toEqual([{ ids: ['wire-api-chat'] }]);
    expect(bridge.callsOf('fix_codex_config')).toEqual([]);
    const confirm = within(rows[0]!).getByRole('button', { name: '确认修复' });
    expect(confirm).toHaveFocus();
    await waitFor(() => expect(confirm).toHaveAttribute('aria-disabled', 'false'));
    await user().click(confirm);
    expect(bridge.callsOf('fix_codex_config')).toEqual([{ ids: ['wire-api-chat'] }]);
    expect(await within(checkBlock()).findByText('未发现问题')).toBeInTheDocument();
    expect(within(checkBlock()).getByText('已修复所选问题。')).toBeInTheDocument();
    expect(bridge.callsOf('check_codex_config')).toHaveLength(2);
  });

  it('says 未发现问题 for a clean configuration and checks again only for a new state', async () => {
    const bridge = renderSummary({ check_codex_config: () => ({ findings: [] }) });
    expect(await within(checkBlock()).findByText('未发现问题')).toBeInTheDocument();
    bridge.on('check_codex_config', () => {
      throw { code: 'config_parse_error', message: 'config.toml 无法解析。', detail: null };
    });
    await act(async () => {});
    expect(bridge.callsOf('check_codex_config')).toHaveLength(1);
  });

  it('shows a failed check as a quiet note, not an alert', async () => {
    renderSummary({
      check_codex_config: () => {
        throw { code: 'config_parse_error', message: 'config.toml 无法解析。', detail: null };
      },
    });
    expect(await within(checkBlock()).findByText('暂时无法检查配置：config.toml 无法解析。')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['取消', async () => user().click(screen.getByRole('button', { name: '取消' }))],
    ['Escape', async () => user().keyboard('{Escape}')],
  ])('%s closes a fix preview, writes nothing and gives focus back to 修复', async (_how, close) => {
    const bridge = renderSummary({
      check_codex_config: () => ({ findings: [wireApi] }),
      preview_fix_codex_config: () => configPreview(),
    });
    const ask = await screen.findByRole('button', { name: `修复：${wireApi.message}` });
    await user().click(ask);
    expect(ask).toHaveAttribute('aria-expanded', 'true');
    await screen.findByRole('heading', { name: '修复后的差异' });
    await close();
    expect(screen.queryByRole('heading', { name: '修复后的差异' })).toBeNull();
    expect(ask).toHaveFocus();
    expect(bridge.callsOf('fix_codex_config')).toEqual([]);
  });

  it('shows a failed fix as an error and keeps the findings', async () => {
    renderSummary({
      check_codex_config: () => ({ findings: [wireApi] }),
      preview_fix_codex_config: () => configPreview(),
      fix_codex_config: () => {
        throw { code: 'config_write_failed', message: '写入配置失败。', detail: null };
      },
    });
    await fixAndConfirm(/^修复：/);
    expect(await screen.findByRole('alert')).toHaveTextContent('写入配置失败。');
    expect(screen.getByRole('button', { name: /^修复：/ })).toHaveAttribute('aria-disabled', 'false');
  });
});

describe('configuration check: severities and judge', () => {
  const checkBlock = () => screen.getByRole('region', { name: '配置检查' });

  it.each<[Finding['severity'], string, string[]]>([
    ['error', '错误', ['warning', 'info']],
    ['warning', '警告', ['error', 'info']],
    ['info', '提示', ['error', 'warning']],
  ])('a finding of severity %s reads %s and is styled as such alone', async (severity, word, others) => {
    const finding: Finding = { id: 'codex-ignores', severity, message: 'Codex 会忽略 [tui] 里的 theme。', line: 9, fixable: true };
    renderSummary({ check_codex_config: () => configCheck({ findings: [finding] }) });
    const row = within(await within(checkBlock()).findByRole('list', { name: '检查结果' })).getByRole('listitem');
    expect(row).toHaveClass('finding-row', severity);
    for (const other of others) expect(row).not.toHaveClass(other);
    expect(row.querySelector('.finding-severity')).toHaveTextContent(word);
    expect(row).toHaveTextContent(`${word}Codex 会忽略 [tui] 里的 theme。第 9 行`);
    expect(within(row).getByRole('button', { name: '修复：Codex 会忽略 [tui] 里的 theme。' })).toBeEnabled();
  });

  it.each<[string, CodexVerification | null, string, boolean]>([
    ['a Codex of known version', verification(), '由 Codex 0.130.0 检查', true],
    ['a Codex of unknown version', verification({ codexVersion: null }), '由 Codex 检查', true],
    ['a Codex that refuses the file', verification({ accepted: false, message: 'invalid type' }), '由 Codex 0.130.0 检查', true],
    ['a Codex without a verdict', verification({ accepted: null, message: 'Codex 没有及时回答，以上结果只来自本程序的检查。' }), 'Codex 没有及时回答，以上结果只来自本程序的检查。', true],
    ['no Codex installed', null, '未找到已安装的 Codex，以上结果只来自本程序的检查。', false],
  ])('names who judged: %s', async (_case, judge, text, withPath) => {
    renderSummary({ check_codex_config: () => configCheck({ findings: [oldProfile], verification: judge }) });
    const line = (await within(checkBlock()).findByText(text)).closest('.check-judge') as HTMLElement;
    // Beneath what it judged.
    const list = within(checkBlock()).getByRole('list', { name: '检查结果' });
    expect(list.compareDocumentPosition(line) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    if (withPath) expect(within(line).getByText('/opt/homebrew/bin/codex')).toBeInTheDocument();
    else expect(line).not.toHaveTextContent('/');
  });

  const WARNING = 'Codex 没有模型 gpt-5.5 的信息，将按通用设置运行，每次启动都会提示。';
  it.each<[string, CodexVerification, string | null, string, string[]]>([
    ['it loads the file', verification(), 'Codex 0.130.0 已确认可以加载此配置。', 'ok', []],
    [
      'it loads the file with warnings',
      verification({ status: 'warnings', warnings: [WARNING], message: '' }),
      'Codex 0.130.0 可以加载此配置，但每次启动或对话时都会提示：',
      'warning',
      [WARNING],
    ],
    ['it refuses the file', verification({ accepted: false, message: 'invalid type' }), 'Codex 0.130.0 无法加载此配置：invalid type', 'error', []],
    ['it gave no verdict', verification({ accepted: null, message: '没有结论。' }), null, '', []],
  ])('says in words what the judge said: %s', async (_case, judge, text, tone, warnings) => {
    renderSummary({ check_codex_config: () => configCheck({ findings: [oldProfile], verification: judge }) });
    await within(checkBlock()).findByRole('list', { name: '检查结果' });
    const judgeLine = checkBlock().querySelector('.check-judge') as HTMLElement;
    const verdict = judgeLine.querySelector('.check-verdict');
    if (text === null) {
      expect(verdict).toBeNull();
      return;
    }
    expect(verdict).toHaveClass(tone);
    expect(within(verdict as HTMLElement).getByText(text)).toBeInTheDocument();
    const listed = within(verdict as HTMLElement).queryAllByRole('listitem').map((item) => item.textContent);
    expect(listed).toEqual(warnings);
  });

  it('names no judge while the check has no answer', async () => {
    renderSummary({
      check_codex_config: () => {
        throw { code: 'config_parse_error', message: 'config.toml 无法解析。', detail: null };
      },
    });
    await within(checkBlock()).findByText('暂时无法检查配置：config.toml 无法解析。');
    expect(checkBlock().querySelector('.check-judge')).toBeNull();
  });
});

describe('backups', () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = 'Asia/Shanghai';
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  const backups = [
    { name: 'backup-20261215-214157', createdAt: '20261215-214157', configPath: '/b/1' },
    { name: 'backup-20261214-080000', createdAt: '20261214-080000', configPath: '/b/2' },
  ];
  const descriptions = {
    backups: [
      {
        name: 'backup-20261215-214157',
        createdAt: '20261215-214157',
        takenAt: '2026-12-15T21:41:57+08:00',
        provider: 'deepseek',
        model: 'deepseek-v4-flash',
        files: ['config.toml', 'models.json'],
      },
      {
        name: 'backup-20261214-080000',
        createdAt: '20261214-080000',
        takenAt: '2026-12-14T08:00:00+08:00',
        provider: null,
        model: null,
        files: [],
      },
    ],
  };

  it('labels each backup with its time and the line it held', async () => {
    renderSummary({ describe_backups: () => descriptions }, active({ backups }));
    expect(
      await screen.findByRole('button', { name: '恢复 2026-12-15 21:41:57 · 备份内容：DeepSeek 官方 / deepseek-v4-flash' }),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '恢复 2026-12-14 08:00:00 · 备份内容：未配置线路' })).toBeInTheDocument();
  });

  it('shows a backup a restore would refuse as such, with the reason and no restore', async () => {
    const problem = '这个备份的清单文件已损坏，无法恢复。';
    const [healthy, broken] = descriptions.backups;
    const bridge = renderSummary(
      {
        describe_backups: () => ({
          backups: [
            { ...healthy, restorable: true, problem: null },
            { ...broken, restorable: false, problem },
          ],
        }),
      },
      active({ backups }),
    );
    const refused = await screen.findByRole('button', { name: '恢复 2026-12-14 08:00:00 · 备份内容：未配置线路' });
    expect(refused).toBeDisabled();
    expect(refused).toHaveAccessibleDescription(`无法恢复：${problem}`);
    const restorable = screen.getByRole('button', { name: '恢复 2026-12-15 21:41:57 · 备份内容：DeepSeek 官方 / deepseek-v4-flash' });
    expect(restorable).toBeEnabled();
    expect(restorable).not.toHaveAccessibleDescription();
    expect(screen.getAllByText(/^无法恢复：/)).toHaveLength(1);
    await user().click(refused);
    expect(screen.queryByRole('button', { name: '确认恢复' })).toBeNull();
    expect(bridge.callsOf('restore_backup')).toEqual([]);
  });

  it('keeps the time stamps when the descriptions cannot be read', async () => {
    const bridge = renderSummary({}, active({ backups }));
    await waitFor(() => expect(bridge.callsOf('describe_backups')).toHaveLength(1));
    expect(screen.getByText('20261215-214157')).toBeInTheDocument();
    expect(screen.getByText('20261214-080000')).toBeInTheDocument();
  });

  it('previews a restore behind a toggle, and restores once confirmed', async () => {
    const preview: ConfigPreview = {
      summary: '',
      sessionSwitch: null,
      files: [
        {
          path: '/Users/u/.codex/config.toml',
          existed: true,
          changed: true,
          addedLines: 1,
          removedLines: 1,
          diff: ['@@ -1 +1 @@', '-model = "b"', '+model = "a"'].join('\n'),
        },
      ],
      findings: [],
      notice: null,
    };
    const bridge = renderSummary(
      {
        preview_restore_backup: () => preview,
        restore_backup: () => ({ ok: true, message: '已恢复所选备份。', backup: null, config: active({ backups }) }),
      },
      active({ backups }),
    );
    const toggle = screen.getByRole('button', { name: '预览 20261214-080000' });
    expect(toggle).toHaveAttribute('aria-expanded', 'false');
    await user().click(toggle);
    expect(toggle).toHaveAttribute('aria-expanded', 'true');
    const region = await openFileDiff('config.toml', toggle.closest('.backup-row') as HTMLElement);
    expect(region).toHaveTextContent('+model = "a"');
    expect(bridge.callsOf('preview_restore_backup')).toEqual([{ backupName: 'backup-20261214-080000' }]);

    await user().click(toggle);
    expect(toggle).toHaveAttribute('aria-expanded', 'false');
    expect(screen.queryByRole('region', { name: 'config.toml 的差异' })).toBeNull();

    await user().click(screen.getByRole('button', { name: '恢复 20261215-214157' }));
    await user().click(screen.getByRole('button', { name: '确认恢复' }));
    expect(bridge.callsOf('restore_backup')).toEqual([{ backupName: 'backup-20261215-214157' }]);
    expect(await screen.findByText('已恢复所选备份。')).toBeInTheDocument();
  });
});

describe('restore confirmation', () => {
  const backups = [
    { name: 'backup-20261215-214157', createdAt: '20261215-214157', configPath: '/b/1' },
    { name: 'backup-20261214-080000', createdAt: '20261214-080000', configPath: '/b/2' },
  ];
  const rowOf = (createdAt: string) =>
    screen.getByRole('button', { name: `恢复 ${createdAt}` }).closest('.backup-row') as HTMLElement;

  it.each<[string, () => Promise<void>]>([
    ['取消', () => user().click(screen.getByRole('button', { name: '取消' }))],
    ['Escape', () => user().keyboard('{Escape}')],
  ])('asks first, and %s leaves the configuration as it is, focus back on 恢复', async (_way, cancel) => {
    const bridge = renderSummary(
      { preview_restore_backup: () => configPreview(), restore_backup: () => writeResult() },
      active({ backups }),
    );
    await user().click(screen.getByRole('button', { name: '恢复 20261214-080000' }));
    const row = rowOf('20261214-080000');
    expect(await within(row).findByText('无变化', { selector: '.diff-none' })).toBeInTheDocument();
    expect(within(row).getByRole('button', { name: '预览 20261214-080000' })).toHaveAttribute('aria-expanded', 'true');
    await waitFor(() => expect(within(row).getByRole('button', { name: '确认恢复' })).toHaveFocus());

    await cancel();
    expect(screen.queryByRole('button', { name: '确认恢复' })).toBeNull();
    expect(within(row).queryByText('恢复后的差异')).toBeNull();
    expect(screen.getByRole('button', { name: '恢复 20261214-080000' })).toHaveFocus();
    expect(bridge.callsOf('restore_backup')).toEqual([]);
  });

  it('asks for one backup at a time', async () => {
    renderSummary({ preview_restore_backup: () => configPreview() }, active({ backups }));
    await user().click(screen.getByRole('button', { name: '恢复 20261214-080000' }));
    await user().click(screen.getByRole('button', { name: '恢复 20261215-214157' }));
    expect(screen.getAllByRole('button', { name: '确认恢复' })).toHaveLength(1);
    expect(within(rowOf('20261215-214157')).getByRole('button', { name: '确认恢复' })).toHaveFocus();
  });

  const newest = { name: 'backup-20261216-090000', createdAt: '20261216-090000', configPath: '/b/0' };
  const REFUSAL = 'unknown field `wire_api`';
  const refused = () =>
    writeResult({
      message: '已完成。',
      backup: newest,
      config: active({ backups: [newest, ...backups] }),
      verification: verification({ accepted: false, message: REFUSAL }),
    });

  // A restore did what it says whatever Codex makes of it; a fix Codex still
  // refuses is not fixed, and says so above the answer's words.
  it.each<[string, Record<string, Handler>, () => Promise<void>, () => HTMLElement, 'ok' | 'error']>([
    [
      'a restore',
      { restore_backup: refused },
      async () => {
        await user().click(screen.getByRole('button', { name: '恢复 20261214-080000' }));
        await user().click(screen.getByRole('button', { name: '确认恢复' }));
      },
      () => document.querySelector('.restore-outcome') as HTMLElement,
      'ok',
    ],
    [
      'a fix',
      {
        check_codex_config: () => configCheck({ findings: [wireApi] }),
        preview_fix_codex_config: () => configPreview(),
        fix_codex_config: refused,
      },
      async () => fixAndConfirm(wireApi.message),
      () => screen.getByRole('region', { name: '配置检查' }),
      'error',
    ],
  ])('the verdict on %s shows under its result, and a refusal offers the backup it took', async (_case, handlers, change, outcome, tone) => {
    const bridge = renderSummary(
      { preview_restore_backup: () => configPreview(), check_codex_config: () => configCheck(), ...handlers },
      active({ backups }),
    );
    await change();
    const line = (await screen.findByText(`Codex 0.130.0 无法加载此配置：${REFUSAL}`)).closest('.verification') as HTMLElement;
    expect(outcome()).toContainElement(line);
    expect(within(outcome()).getByText('已完成。').closest('.notice')).toHaveClass(tone);
    if (tone === 'error') {
      const headline = within(outcome()).getByText('修复未完成：Codex 仍无法加载修改后的配置。').closest('.notice');
      expect(headline).toHaveAttribute('role', 'alert');
      expect(outcome()).not.toHaveTextContent('已修复');
    }
    expect(within(line).getByRole('alert')).toBeInTheDocument();
    const restoreCalls = bridge.callsOf('restore_backup').length;

    await user().click(within(line).getByRole('button', { name: '恢复写入前的备份' }));
    const confirm = within(rowOf('20261216-090000')).getByRole('button', { name: '确认恢复' });
    await waitFor(() => expect(confirm).toHaveFocus());
    expect(bridge.callsOf('restore_backup')).toHaveLength(restoreCalls);
    bridge.on('restore_backup', () => writeResult({ message: '已恢复所选备份。', config: active({ backups }) }));
    await user().click(confirm);
    expect(bridge.callsOf('restore_backup').slice(restoreCalls)).toEqual([{ backupName: newest.name }]);
    expect(await screen.findByText('已恢复所选备份。')).toBeInTheDocument();
  });
});

describe('connection test', () => {
  const answer = connectionTest;
  const testButton = () => screen.getByRole('button', { name: '测试连接' });
  const liveResult = () => document.querySelector('.connection-result[aria-live="polite"]') as HTMLElement;

  it('runs only when asked, spins while it runs and announces the first-event time', async () => {
    const pending = deferred<ConnectionTestResult>();
    const bridge = renderSummary({ test_provider_connection: () => pending.promise });
    await act(async () => {});
    expect(bridge.callsOf('test_provider_connection')).toEqual([]);

    await user().click(testButton());
    // Busy, it keeps focus and ignores a second press.
    expect(testButton()).toHaveAttribute('aria-disabled', 'true');
    expect(testButton()).toHaveFocus();
    await user().click(testButton());
    expect(bridge.callsOf('test_provider_connection')).toHaveLength(1);
    expect(testButton().querySelector('.spin')).not.toBeNull();
    await act(async () => pending.resolve(answer()));
    expect(liveResult()).toHaveTextContent('可用 · 首字 820 ms');
    expect(within(liveResult()).getByRole('status')).toHaveClass('ok');
    expect(testButton()).toHaveAttribute('aria-disabled', 'false');
  });

  it('shows a failed test as a warning with its diagnosis and detail', async () => {
    renderSummary({
      test_provider_connection: () =>
        answer({
          ok: false,
          status: 401,
          firstEventMs: null,
          diagnosis: { code: 'unauthorized', message: 'API Key 无效或已停用。' },
          detail: 'HTTP 401 Unauthorized',
        }),
    });
    await user().click(testButton());
    const notice = await within(liveResult()).findByRole('status');
    expect(notice).toHaveClass('warning');
    expect(notice).toHaveTextContent('API Key 无效或已停用。');
    expect(notice.querySelector('p')).toHaveTextContent('HTTP 401 Unauthorized');
  });

  it('says the model is thinking once the service has answered, until the test ends', async () => {
    const pending = deferred<ConnectionTestResult>();
    const bridge = renderSummary({ test_provider_connection: () => pending.promise });
    await user().click(testButton());
    expect(screen.queryByText('已连接，模型正在思考…')).toBeNull();
    act(() => bridge.emit('provider-test-progress', { stage: 'connected' }));
    expect(liveResult()).toHaveTextContent('已连接，模型正在思考…');
    await act(async () => pending.resolve(answer()));
    expect(screen.queryByText('已连接，模型正在思考…')).toBeNull();
    expect(bridge.listenerCount('provider-test-progress')).toBe(0);
  });

  it('is not offered without an active line', async () => {
    renderSummary({}, configState());
    await act(async () => {});
    expect(screen.queryByRole('button', { name: '测试连接' })).toBeNull();
    expect(screen.queryByText(/^余额/)).toBeNull();
  });
});

describe('run by Codex', () => {
  const runButton = () => screen.queryByRole('button', { name: '用 Codex 实测' });
  const codexRun = (overrides: Partial<CodexRunResult> = {}): CodexRunResult => ({
    ok: true,
    provider: 'deepseek',
    model: 'deepseek-v4-flash',
    baseUrl: 'https://api.deepseek.example/',
    codexPath: '/opt/homebrew/bin/codex',
    answer: 'ok',
    totalMs: 4210,
    diagnosis: null,
    detail: null,
    route: '直连',
    ...overrides,
  });

  it('is offered only when Codex is installed', async () => {
    installFakeBridge({});
    const { unmount } = render(<Harness initial={active()} />);
    await act(async () => {});
    expect(runButton()).toBeNull();
    unmount();
    render(<Harness initial={active()} codexInstalled />);
    expect(runButton()).not.toBeNull();
  });

  it.each<[string, CodexRunResult, string, string]>([
    ['an answer', codexRun(), 'Codex 实测可用 · 用时 4210 ms', '/opt/homebrew/bin/codex · deepseek / deepseek-v4-flash'],
    [
      'a failure with its diagnosis and Codex’s words',
      codexRun({
        ok: false,
        answer: null,
        diagnosis: { code: 'key_refused', message: '服务拒绝了当前密钥。' },
        detail: 'unexpected status 401 Unauthorized',
      }),
      'Codex 实测失败：服务拒绝了当前密钥。',
      'unexpected status 401 Unauthorized',
    ],
  ])('runs when asked and shows %s', async (_name, answer, title, detail) => {
    const pending = deferred<CodexRunResult>();
    const bridge = installFakeBridge({ run_codex_live_test: () => pending.promise });
    render(<Harness initial={active()} codexInstalled />);
    expect(bridge.callsOf('run_codex_live_test')).toEqual([]);
    await user().click(runButton()!);
    expect(runButton()).toHaveAttribute('aria-disabled', 'true');
    expect(runButton()).toHaveFocus();
    expect(screen.getByText('Codex 正在运行一轮对话，超过测试时限会自动停止…')).toBeInTheDocument();
    await act(async () => pending.resolve(answer));
    const notice = within(document.querySelector('.codex-run-result') as HTMLElement).getByRole('status');
    expect(notice).toHaveTextContent(title);
    expect(notice.querySelector('p')).toHaveTextContent(detail);
    expect(bridge.callsOf('run_codex_live_test')).toHaveLength(1);
  });
});

describe('balance', () => {
  it.each<[string, Handler, string | null, string | undefined]>([
    ['a CNY balance', () => providerBalance(), '余额 ¥12.34', undefined],
    [
      'an unlimited account',
      () => providerBalance({ provider: 'newapi', currency: null, available: null, total: null, currencies: [], unlimited: true }),
      '余额 不限额度',
      undefined,
    ],
    [
      'USD 0.00 beside CNY 50.00',
      () =>
        providerBalance({
          currency: 'CNY',
          available: '50.00',
          total: '50.00',
          currencies: [
            { currency: 'USD', total: '0.00', granted: '0.00', toppedUp: '0.00', available: '0.00' },
            { currency: 'CNY', total: '50.00', granted: '0.00', toppedUp: '50.00', available: '50.00' },
            { currency: 'EUR', total: '3.10', granted: '0.00', toppedUp: '3.10', available: '3.10' },
          ],
        }),
      '余额 ¥50.00 · EUR 3.10',
      undefined,
    ],
    [
      'an account without balance entries',
      () =>
        providerBalance({
          currency: null,
          available: null,
          total: null,
          currencies: [],
          unavailableReason: 'DeepSeek 没有返回任何币种的余额。',
        }),
      '余额不可用',
      undefined,
    ],
    [
      'a line without a balance',
      () => {
        throw { code: 'balance_unsupported', message: '这条线路不提供余额查询。', detail: null };
      },
      null,
      undefined,
    ],
    [
      'a failed read',
      () => {
        throw { code: 'network_error', message: '无法连接余额接口。', detail: null };
      },
      '余额暂不可用',
      '无法连接余额接口。',
    ],
  ])('%s', async (_name, handler, text, title) => {
    const bridge = renderSummary({ get_provider_balance: handler });
    await waitFor(() => expect(bridge.callsOf('get_provider_balance')).toHaveLength(1));
    if (text === null) {
      await waitFor(() => expect(screen.queryByRole('button', { name: '刷新余额' })).toBeNull());
      expect(screen.queryByText(/^余额/)).toBeNull();
      return;
    }
    const line = await screen.findByText(text);
    if (title) expect(line).toHaveAttribute('title', title);
  });

  it('says why there is no amount, and that a relay token has expired', async () => {
    renderSummary({
      get_provider_balance: () =>
        providerBalance({
          provider: 'newapi',
          currency: null,
          available: null,
          total: null,
          currencies: [],
          unavailableReason: '中转服务没有返回额度。',
          used: '1.50',
          expiresAt: 'not a time',
          expired: true,
        }),
    });
    expect(await screen.findByText('余额不可用')).toHaveClass('muted');
    expect(screen.getByText('令牌已过期，无法再用于请求。')).toHaveClass('warning');
    expect(screen.getByText('中转服务没有返回额度。')).toBeInTheDocument();
  });

  it('reads the balance again with its own button', async () => {
    let available = '12.34';
    const bridge = renderSummary({
      get_provider_balance: () =>
        providerBalance({
          available,
          total: available,
          currencies: [{ currency: 'CNY', total: available, granted: null, toppedUp: null, available }],
        }),
    });
    expect(await screen.findByText('余额 ¥12.34')).toBeInTheDocument();
    available = '10.00';
    await user().click(screen.getByRole('button', { name: '刷新余额' }));
    expect(await screen.findByText('余额 ¥10.00')).toBeInTheDocument();
    expect(bridge.callsOf('get_provider_balance')).toHaveLength(2);
  });
});
