import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { renderConfigPage } from '../../test/renderConfigPage';
import { deferred, installFakeBridge } from '../../test/fakeBridge';
import { configPreview, configState, sessionSwitch } from '../../test/fixtures';
import { openFileDiff } from '../../test/fileDiffs';
import type { ConfigPreview, FilePreview, Finding } from '../../api/types';

const renderPage = renderConfigPage;

const user = () => userEvent.setup();
const KEY = 'sk-abcdefghijkl';
const DIFF = [
  '--- a/config.toml',
  '+++ b/config.toml',
  '@@ -1,2 +1,2 @@',
  '-model_provider = "newapi"',
  '+model_provider = "deepseek"',
  ' [model_providers.deepseek]',
  '',
].join('\n');

function file(overrides: Partial<FilePreview> = {}): FilePreview {
  return {
    path: '/Users/u/.codex/config.toml',
    existed: true,
    changed: true,
    addedLines: 1,
    removedLines: 1,
    diff: DIFF,
    ...overrides,
  };
}

const preview = (files: FilePreview[] = [file()], findings: Finding[] = []): ConfigPreview =>
  configPreview({ files, findings });
const keyField = () => screen.getByLabelText('DeepSeek API Key');
const diffRegion = (name = 'config.toml') => openFileDiff(name);
const wait = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));

describe('DeepSeek preview', () => {
  it('asks once typing pauses with a valid key, and shows each file with its counts and marked lines', async () => {
    const bridge = installFakeBridge({ preview_deepseek_config: () => preview() });
    renderPage();
    await user().type(keyField(), KEY.slice(0, 11));
    await wait(400);
    expect(bridge.callsOf('preview_deepseek_config')).toEqual([]);
    expect(screen.queryByText('预览差异')).toBeNull();

    await user().type(keyField(), KEY.slice(11));
    const region = await diffRegion();
    expect(bridge.callsOf('preview_deepseek_config')).toEqual([{ apiKey: KEY }]);
    const path = screen.getAllByTitle('/Users/u/.codex/config.toml').find((element) => element.closest('.diff-path'))!;
    expect(path).toHaveTextContent(/^~\/\.codex\/config\.toml$/);
    const head = path.closest('.diff-path')!.parentElement!;
    expect(within(head).getByTitle('新增 1 行，删除 1 行')).toHaveTextContent(/^\+1 \u22121$/);
    const removed = within(region).getByText('model_provider = "newapi"').closest('.diff-line');
    const added = within(region).getByText('model_provider = "deepseek"').closest('.diff-line');
    expect(removed).toHaveClass('removed');
    expect(removed).toHaveTextContent('\u2212model_provider = "newapi"');
    expect(added).toHaveClass('added');
    expect(added).toHaveTextContent('+model_provider = "deepseek"');
    // A change at the top of the file has no hunk line; no raw header shows.
    expect(within(region).queryByText(/^@@/)).toBeNull();
    // The file headers are the file's own heading, not diff lines.
    expect(within(region).queryByText('+++ b/config.toml')).toBeNull();
  });

  it('asks only for what was typed last when typing goes on', async () => {
    const bridge = installFakeBridge({ preview_deepseek_config: () => preview() });
    renderPage();
    await user().type(keyField(), `${KEY}mnop`);
    await diffRegion();
    expect(bridge.callsOf('preview_deepseek_config')).toEqual([{ apiKey: `${KEY}mnop` }]);
  });

  it.each([
    ['the outdated answer arrives last', [1, 0]],
    ['the outdated answer arrives first', [0, 1]],
  ])('drops an answer for an outdated key: %s', async (_name, order) => {
    const answers = [deferred<ConfigPreview>(), deferred<ConfigPreview>()];
    let calls = 0;
    const bridge = installFakeBridge({ preview_deepseek_config: () => answers[calls++]!.promise });
    renderPage();
    await user().type(keyField(), KEY);
    await waitFor(() => expect(bridge.callsOf('preview_deepseek_config')).toHaveLength(1));
    await user().type(keyField(), 'x');
    await waitFor(() => expect(bridge.callsOf('preview_deepseek_config')).toHaveLength(2));

    const texts = ['old = "for the outdated key"', 'new = "for the latest key"'];
    for (const index of order) {
      const diff = ['@@ -0,0 +1 @@', `+${texts[index]}`].join('\n');
      await act(async () => answers[index]!.resolve(preview([file({ diff, removedLines: 0 })])));
    }
    const region = await diffRegion();
    expect(region).toHaveTextContent(texts[1]!);
    expect(screen.queryByText(texts[0]!)).toBeNull();
  });

  it('takes the preview down when the key turns too short', async () => {
    installFakeBridge({ preview_deepseek_config: () => preview() });
    renderPage();
    await user().type(keyField(), KEY);
    await diffRegion();
    await user().type(keyField(), '{Backspace}{Backspace}{Backspace}{Backspace}');
    await waitFor(() => expect(screen.queryByText('预览差异')).toBeNull());
  });

  it('lists the findings above the diff with their severity in words and their line', async () => {
    installFakeBridge({
      preview_deepseek_config: () =>
        preview(
          [file()],
          [
            { id: 'wire-api', severity: 'error', message: 'wire_api 不能是 chat。', line: 7, fixable: true },
            { id: 'profile', severity: 'warning', message: '旧的 profile 仍在使用。', line: null, fixable: false },
            { id: 'ignored-key', severity: 'info', message: 'Codex 会忽略 preferred_auth_method。', line: 1, fixable: true },
          ],
        ),
    });
    renderPage();
    await user().type(keyField(), KEY);
    const region = await diffRegion();
    const rows = within(screen.getByRole('list', { name: '写入后的检查结果' })).getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual([
      '错误wire_api 不能是 chat。第 7 行',
      '警告旧的 profile 仍在使用。',
      '提示Codex 会忽略 preferred_auth_method。第 1 行',
    ]);
    expect(rows.map((row) => row.className)).toEqual(['finding-row error', 'finding-row warning', 'finding-row info']);
    // Findings come first.
    expect(rows[0]!.compareDocumentPosition(region) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it('says 无变化 when no file would change', async () => {
    installFakeBridge({
      preview_deepseek_config: () => preview([file({ changed: false, addedLines: 0, removedLines: 0, diff: '' })]),
    });
    renderPage();
    await user().type(keyField(), KEY);
    expect(await screen.findByText('无变化', { selector: '.diff-none' })).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: /的差异$/ })).toBeNull();
  });

  it('collapses a long diff after 40 lines and expands it and back', async () => {
    const lines = Array.from({ length: 60 }, (_, i) => `+line ${i + 1}`);
    const diff = ['--- /dev/null', '+++ b/models.json', '@@ -0,0 +1,60 @@', ...lines].join('\n');
    installFakeBridge({
      preview_deepseek_config: () =>
        preview([file({ path: '/Users/u/.codex/models.json', existed: false, addedLines: 60, removedLines: 0, diff })]),
    });
    renderPage();
    await user().type(keyField(), KEY);
    const region = await diffRegion('models.json');
    expect(within(region).getByText('line 40')).toBeInTheDocument();
    expect(within(region).queryByText('line 41')).toBeNull();
    expect(screen.getByText('新建')).toBeInTheDocument();

    const expand = screen.getByRole('button', { name: '展开全部（共 60 行）' });
    expect(expand).toHaveAttribute('aria-expanded', 'false');
    await user().click(expand);
    expect(within(region).getByText('line 60')).toBeInTheDocument();
    const collapse = screen.getByRole('button', { name: '收起差异' });
    expect(collapse).toHaveAttribute('aria-expanded', 'true');
    await user().click(collapse);
    expect(within(region).queryByText('line 60')).toBeNull();
  });

  it('shows a failed preview quietly and still writes in one click', async () => {
    const bridge = installFakeBridge({
      preview_deepseek_config: () => {
        throw { code: 'secret_invalid', message: '密钥格式不正确。', detail: null };
      },
      write_deepseek_config: () => ({ ok: true, message: 'DeepSeek 配置已写入，并已重新读取配置文件。', backup: null, config: configState() }),
    });
    renderPage();
    await user().type(keyField(), KEY);
    expect(await screen.findByText('暂时无法预览：密钥格式不正确。')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    await user().click(screen.getByRole('button', { name: '一键配置 DeepSeek' }));
    expect(bridge.callsOf('write_deepseek_config')).toEqual([{ apiKey: KEY }]);
  });

  it('takes the preview down after a successful write', async () => {
    installFakeBridge({
      preview_deepseek_config: () => preview(),
      write_deepseek_config: () => ({ ok: true, message: 'DeepSeek 配置已写入，并已重新读取配置文件。', backup: null, config: configState() }),
    });
    renderPage();
    await user().type(keyField(), KEY);
    await diffRegion();
    await user().click(screen.getByRole('button', { name: '一键配置 DeepSeek' }));
    expect(await screen.findByText('DeepSeek 配置已写入，并已重新读取配置文件。')).toBeInTheDocument();
    expect(screen.queryByText('预览差异')).toBeNull();
  });

  it('never shows the key, even when a diff carries it', async () => {
    installFakeBridge({
      preview_deepseek_config: (args) =>
        preview([file({ diff: ['@@ -0,0 +1 @@', `+experimental_bearer_token = "${String(args?.apiKey)}"`].join('\n') })]),
    });
    const { view } = renderPage();
    await user().type(keyField(), KEY);
    const region = await diffRegion();
    expect(region).toHaveTextContent('experimental_bearer_token');
    expect(view.container.textContent).not.toContain(KEY);
  });
});

describe('NewAPI preview', () => {
  it('asks with the token and the chosen model, and again for another model', async () => {
    const bridge = installFakeBridge({
      list_newapi_models: () => ({ ok: true, models: ['m1', 'm2'], message: '已读取可用模型。' }),
      preview_newapi_config: () => preview(),
    });
    renderPage();
    await user().click(screen.getByRole('tab', { name: 'NewAPI 中转' }));
    await user().type(screen.getByLabelText('NewAPI Token'), 'sk-token-1');
    await wait(400);
    expect(bridge.callsOf('preview_newapi_config')).toEqual([]);
    await user().click(screen.getByRole('button', { name: '读取可用模型' }));
    await diffRegion();
    expect(bridge.callsOf('preview_newapi_config')).toEqual([{ token: 'sk-token-1', model: 'm1' }]);
    await user().selectOptions(screen.getByLabelText('模型'), 'm2');
    await waitFor(() => expect(bridge.callsOf('preview_newapi_config')).toHaveLength(2));
    expect(bridge.callsOf('preview_newapi_config')[1]).toEqual({ token: 'sk-token-1', model: 'm2' });
  });
});

describe('the notice of a preview', () => {
  const NOTICE = '当前配置文件无法解析，写入会整体替换它。';
  const finding: Finding = { id: 'profile', severity: 'warning', message: '旧的 profile 仍在使用。', line: null, fixable: false };
  const backups = [{ name: 'backup-20260803-140509', createdAt: '20260803-140509', configPath: '/b/1' }];

  it.each<[string, string, () => Promise<void>]>([
    ['a write', '预览差异', () => user().type(keyField(), KEY)],
    ['a restore', '恢复后的差异', () => user().click(screen.getByRole('button', { name: '恢复 20260803-140509' }))],
  ])('stands first in the preview of %s, as a warning', async (_case, title, open) => {
    const answer = { files: [file()], findings: [finding], notice: NOTICE };
    installFakeBridge({ preview_deepseek_config: () => answer, preview_restore_backup: () => answer });
    renderPage({ config: configState({ backups }) });
    await open();
    const panel = (await screen.findByText(title)).closest('.preview-panel') as HTMLElement;
    const notice = (await within(panel).findByText(NOTICE)).closest('.notice') as HTMLElement;
    expect(notice).toHaveClass('warning');
    expect(notice).toHaveAttribute('role', 'status');
    expect(panel.querySelector('.notice, .finding-list, .diff-file')).toBe(notice);
  });

  it('is not there when the preview has none', async () => {
    installFakeBridge({ preview_deepseek_config: () => preview() });
    renderPage();
    await user().type(keyField(), KEY);
    const region = await diffRegion();
    expect(region.closest('.preview-panel')?.querySelector('.notice')).toBeNull();
  });
});

describe('a preview in words first', () => {
  const SUMMARY =
    '写入 NewAPI 中转 / gpt-5.5，令牌 sk-t••••0001；移除 DeepSeek 的模型目录；隐藏 deepseek 线路的 12 个会话；写入前备份当前配置。';
  const relayPreview = (overrides: Partial<ConfigPreview> = {}) =>
    configPreview({ summary: SUMMARY, files: [file()], sessionSwitch: sessionSwitch(), ...overrides });
  const panelOf = async (title = '预览差异') => (await screen.findByText(title)).closest('.preview-panel') as HTMLElement;

  it('says the change in one sentence first, the switch’s sessions as a warning, and keeps the diffs closed', async () => {
    installFakeBridge({ preview_deepseek_config: () => relayPreview() });
    renderPage();
    await user().type(keyField(), KEY);
    const panel = await panelOf();
    const summary = await within(panel).findByText(SUMMARY);
    // The sentence is the first thing under the title.
    expect(panel.querySelector('h3 + *')).toBe(summary);
    const sessions = within(panel).getByText(sessionSwitch().message).closest('.notice') as HTMLElement;
    expect(sessions).toHaveClass('warning');
    expect(sessions).toHaveAttribute('role', 'status');
    expect(summary.compareDocumentPosition(sessions) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();

    const toggle = within(panel).getByRole('button', { name: '查看文件差异' });
    expect(toggle).toHaveAttribute('aria-expanded', 'false');
    const body = document.getElementById(toggle.getAttribute('aria-controls')!)!;
    expect(body).not.toBeVisible();
    expect(within(panel).queryByRole('region', { name: 'config.toml 的差异' })).toBeNull();
    expect(within(panel).getByText('1 个文件有变化')).toBeInTheDocument();
  });

  it('opens and closes the diffs from the keyboard', async () => {
    installFakeBridge({ preview_deepseek_config: () => relayPreview() });
    renderPage();
    await user().type(keyField(), KEY);
    const panel = await panelOf();
    const toggle = await within(panel).findByRole('button', { name: '查看文件差异' });
    act(() => toggle.focus());

    await user().keyboard('{Enter}');
    expect(toggle).toHaveAttribute('aria-expanded', 'true');
    const region = within(panel).getByRole('region', { name: 'config.toml 的差异' });
    expect(document.getElementById(toggle.getAttribute('aria-controls')!)).toContainElement(region);
    expect(region).toHaveTextContent('+model_provider = "deepseek"');

    await user().keyboard(' ');
    expect(toggle).toHaveAttribute('aria-expanded', 'false');
    expect(within(panel).queryByRole('region', { name: 'config.toml 的差异' })).toBeNull();
    expect(toggle).toHaveFocus();
  });

  it('stays open while the preview follows the typing', async () => {
    installFakeBridge({ preview_deepseek_config: () => relayPreview() });
    renderPage();
    await user().type(keyField(), KEY);
    await diffRegion();
    await user().type(keyField(), 'x');
    await wait(400);
    expect(screen.getByRole('button', { name: '查看文件差异' })).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByRole('region', { name: 'config.toml 的差异' })).toBeInTheDocument();
  });

  it('leaves a restore’s confirmation one Tab away, without opening the diffs', async () => {
    const backups = [{ name: 'backup-20260803-140509', createdAt: '20260803-140509', configPath: '/b/1' }];
    installFakeBridge({
      preview_restore_backup: () => relayPreview({ sessionSwitch: sessionSwitch({ fromProvider: 'newapi', toProvider: 'deepseek' }) }),
    });
    renderPage({ config: configState({ backups }) });
    await user().click(screen.getByRole('button', { name: '恢复 20260803-140509' }));
    const panel = await panelOf('恢复后的差异');
    await within(panel).findByText(SUMMARY);
    const toggle = within(panel).getByRole('button', { name: '查看文件差异' });
    act(() => toggle.focus());
    await user().tab();
    expect(screen.getByRole('button', { name: '确认恢复' })).toHaveFocus();
    expect(toggle).toHaveAttribute('aria-expanded', 'false');
  });

  it('shows no sentence and no sessions notice when the answer has none', async () => {
    installFakeBridge({ preview_deepseek_config: () => preview() });
    renderPage();
    await user().type(keyField(), KEY);
    const panel = await panelOf();
    await within(panel).findByRole('button', { name: '查看文件差异' });
    expect(panel.querySelector('.preview-summary, .session-switch')).toBeNull();
  });
});
