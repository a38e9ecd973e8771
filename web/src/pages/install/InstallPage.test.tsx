import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { InstallPage, type InstallPageProps } from './InstallPage';
import { installFakeBridge } from '../../test/fakeBridge';
import {
  batchResult,
  codexPackage,
  configState,
  flclashPackage,
  installLog,
  progress,
  systemStatus,
} from '../../test/fixtures';

function renderPage(overrides: Partial<InstallPageProps> = {}) {
  const props: InstallPageProps = {
    system: systemStatus(),
    config: configState(),
    installPackages: [codexPackage(), flclashPackage()],
    selectedPackages: ['codex-mac-arm64'],
    onSelectedPackagesChange: vi.fn(),
    downloading: false,
    installProgress: {},
    downloadResult: null,
    installLog: null,
    downloadError: null,
    onDownload: vi.fn(),
    onGoToConfig: vi.fn(),
    onRefresh: vi.fn(),
    ...overrides,
  };
  render(<InstallPage {...props} />);
  return props;
}

const downloadButton = () => screen.getByRole('button', { name: /下载到安装目录|正在处理/ });
const row = (name: string) => screen.getByText(name).closest('li') as HTMLElement;
const tile = (label: string) => screen.getByText(label, { selector: '.tile-label' }).closest('.status-tile') as HTMLElement;

describe('InstallPage', () => {
  it('shows only a blocked notice while the system status is missing', () => {
    renderPage({ system: null });
    const notice = screen.getByRole('status');
    expect(notice).toHaveClass('notice', 'blocked');
    expect(notice).toHaveTextContent('暂时无法读取电脑状态');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it.each<[string, Partial<InstallPageProps>, boolean, string]>([
    ['supported, idle, one ticked', {}, true, '下载到安装目录'],
    ['nothing ticked', { selectedPackages: [] }, false, '下载到安装目录'],
    ['a run is going', { downloading: true }, false, '正在处理'],
    ['unsupported system, ticked', { system: systemStatus({ supported: false, supportMessage: '仅支持 Apple 芯片。' }) }, false, '下载到安装目录'],
  ])('download button: %s', (_name, overrides, enabled, label) => {
    renderPage(overrides);
    const button = downloadButton();
    expect(button).toHaveTextContent(label);
    if (enabled) expect(button).toBeEnabled();
    else expect(button).toBeDisabled();
  });

  it.each<[string, boolean]>([
    ['a batch runs', true],
    ['no batch runs', false],
  ])('cancel button: %s', (_name, downloading) => {
    renderPage({ downloading });
    const cancel = screen.queryByRole('button', { name: '取消下载' });
    if (downloading) expect(cancel).toBeEnabled();
    else expect(cancel).toBeNull();
  });

  it('asks the backend to cancel the running batch', async () => {
    const bridge = installFakeBridge({ cancel_install_download: () => ({ cancelled: true }) });
    renderPage({ downloading: true });
    await userEvent.click(screen.getByRole('button', { name: '取消下载' }));
    expect(bridge.callsOf('cancel_install_download')).toEqual([undefined]);
  });

  it('replaces the flow rows by the unsupported notice on an unsupported system', () => {
    renderPage({ system: systemStatus({ supported: false, supportMessage: '安装包只面向 Apple 芯片 Mac。' }) });
    expect(screen.queryByText('Codex 检测')).toBeNull();
    const notice = screen.getByText('当前系统暂不支持').closest('.notice');
    expect(notice).toHaveClass('blocked');
    expect(notice).toHaveTextContent('安装包只面向 Apple 芯片 Mac。');
    expect(tile('系统')).toHaveClass('blocked');
  });

  it.each([
    ['all reachable', systemStatus(), 'ok', '可访问服务', 'Codex 快捷下载源、NewAPI'],
    ['no checks at all', systemStatus({ networkChecks: [] }), 'ok', '可访问服务', ''],
    [
      'one unreachable',
      systemStatus({
        networkChecks: [
          { name: 'A', url: 'https://a', reachable: true, message: 'HTTP 200 OK' },
          { name: 'B', url: 'https://b', reachable: false, message: 'timeout' },
        ],
      }),
      'warning',
      '部分不可达',
      '无法访问：B',
    ],
  ])('network tile: %s', (_name, system, kind, value, detail) => {
    renderPage({ system });
    const t = tile('网络');
    expect(t).toHaveClass(kind);
    expect(within(t).getByText(value)).toBeInTheDocument();
    expect(t.querySelector('.tile-detail')?.textContent ?? '').toBe(detail);
  });

  it.each([
    ['installed with a version', systemStatus({ codexInstalled: true, codexPath: '/usr/local/bin/codex', codexVersion: 'codex-cli 0.5.0' }), 'ok', '已识别版本：codex-cli 0.5.0', '/usr/local/bin/codex'],
    ['installed without a version', systemStatus({ codexInstalled: true, codexPath: '/bin/codex', codexVersion: null }), 'ok', '已识别版本：版本未知', '/bin/codex'],
    ['not installed', systemStatus(), 'idle', '未检测到 Codex，已按当前系统预选桌面安装包。', '尚未找到可执行文件'],
  ])('Codex tile and flow row: %s', (_name, system, flowKind, body, detail) => {
    renderPage({ system });
    const flow = screen.getByText('Codex 检测').closest('.flow-row');
    expect(flow).toHaveClass(flowKind);
    expect(flow).toHaveTextContent(body);
    expect(tile('Codex')).toHaveTextContent(detail);
  });

  it.each<[string, Partial<InstallPageProps>, string, string]>([
    ['no result, idle', {}, 'idle', '勾选需要的工具后一次下载到安装目录'],
    ['no result, downloading', { downloading: true }, 'loading', '勾选需要的工具后一次下载到安装目录'],
    ['ok result', { downloadResult: batchResult(), downloading: true }, 'ok', '所选安装包已下载到安装目录'],
    ['partial result', { downloadResult: batchResult({ ok: false, message: '部分安装包没有下载完成，详情已写入日志。' }) }, 'warning', '部分安装包没有下载完成'],
  ])('download flow row: %s', (_name, overrides, kind, body) => {
    renderPage(overrides);
    const flow = screen.getByText('下载方式').closest('.flow-row');
    expect(flow).toHaveClass(kind);
    expect(flow).toHaveTextContent(body);
  });

  it('makes each package a checkbox named by the package alone, and reports toggles', async () => {
    const props = renderPage();
    const untick = screen.getByRole('checkbox', { name: 'Codex / ChatGPT 桌面端' });
    const tick = screen.getByRole('checkbox', { name: 'FLClash' });
    expect(untick).toBeChecked();
    expect(tick).not.toBeChecked();
    // Unticked is neutral: no warning colour, no status icon.
    expect(tick.closest('li')).toHaveClass('idle');
    expect(tick.closest('li')!.querySelector('.status-icon')).toBeNull();
    await userEvent.click(tick);
    expect(props.onSelectedPackagesChange).toHaveBeenLastCalledWith(['codex-mac-arm64', 'flclash-mac-arm64']);
    await userEvent.click(untick);
    expect(props.onSelectedPackagesChange).toHaveBeenLastCalledWith([]);
  });

  it('keeps the tick buttons usable during a run', () => {
    renderPage({ downloading: true });
    expect(screen.getByRole('checkbox', { name: 'FLClash' })).toBeEnabled();
  });

  it('labels the codex row as recommended and others as optional', () => {
    renderPage();
    expect(within(row('Codex / ChatGPT 桌面端')).getByText('推荐')).toHaveClass('chip');
    expect(within(row('FLClash')).getByText('可选')).toHaveClass('chip');
  });

  it('shows the live progress line and meter of a downloading row', () => {
    renderPage({
      downloading: true,
      installProgress: {
        'codex-mac-arm64': progress({ downloaded: 1536, total: 3072, speedBytesPerSec: 2048 }),
      },
    });
    const r = row('Codex / ChatGPT 桌面端');
    expect(r).toHaveClass('package-row', 'loading');
    expect(within(r).getByRole('progressbar')).toHaveAttribute('aria-valuenow', '50');
    expect(r).toHaveTextContent('正在下载。 · 1.5 KB / 3.0 KB · 2.0 KB/s');
    // The other row has neither progress nor result: no meter.
    expect(within(row('FLClash')).queryByRole('progressbar')).toBeNull();
  });

  it('shows the digest and opens the installer from the batch result', async () => {
    const bridge = installFakeBridge({ open_installer: () => null });
    const result = batchResult();
    renderPage({
      downloadResult: result,
      installProgress: { 'codex-mac-arm64': progress({ status: 'complete', message: '下载完成。' }) },
    });
    const r = row('Codex / ChatGPT 桌面端');
    expect(r).toHaveClass('ok');
    expect(r).toHaveTextContent(`SHA-256: ${'ab'.repeat(32)}`);
    await userEvent.click(within(r).getByRole('button', { name: '打开安装包' }));
    expect(bridge.callsOf('open_installer')).toEqual([
      { packageId: 'codex-mac-arm64', path: '/work/installers/Codex-macOS-arm64.dmg' },
    ]);
  });

  it.each<[string, Partial<Parameters<typeof renderPage>[0]>, string | null]>([
    ['before any download', {}, null],
    ['after a download', { downloadResult: batchResult() }, '打开安装包：Codex / ChatGPT 桌面端'],
    ['while a batch runs', { downloadResult: batchResult(), downloading: true }, null],
    [
      'once its installer is open',
      { downloadResult: batchResult(), installProgress: { 'codex-mac-arm64': progress({ status: 'installing' }) } },
      null,
    ],
  ])('the primary button %s', (_case, overrides, opens) => {
    renderPage(overrides);
    const primary = document.querySelector('.install-actions .primary, .button-row .primary') as HTMLElement;
    if (opens === null) {
      expect(primary).not.toHaveAccessibleName(/^打开安装包/);
    } else {
      expect(primary).toHaveAccessibleName(opens);
      expect(screen.getByRole('button', { name: '下载到安装目录' })).toHaveClass('secondary');
    }
  });

  it('hides "打开安装包" once the installed record arrives', () => {
    renderPage({
      downloadResult: batchResult(),
      installProgress: {
        'codex-mac-arm64': progress({ status: 'installed', downloaded: 4, total: 4, message: '已检测到安装完成，安装包已清理。' }),
      },
    });
    const r = row('Codex / ChatGPT 桌面端');
    expect(within(r).queryByRole('button', { name: '打开安装包' })).toBeNull();
    expect(within(r).getByRole('progressbar')).toHaveAttribute('aria-valuenow', '100');
  });

  it('shows an error row with the message as the backend wrote it', () => {
    renderPage({
      downloadResult: batchResult({
        ok: false,
        results: [{ packageId: 'codex-mac-arm64', ok: false, path: null, sha256: null, message: 'HTTP 404', logPath: null }],
      }),
      installProgress: { 'codex-mac-arm64': progress({ status: 'error', message: '下载失败，详情已写入日志。' }) },
    });
    const r = row('Codex / ChatGPT 桌面端');
    expect(r).toHaveClass('error');
    expect(r).toHaveTextContent('下载失败，详情已写入日志。');
    expect(within(r).queryByRole('button', { name: '打开安装包' })).toBeNull();
  });

  it('shows the download error under the picker', () => {
    renderPage({ downloadError: { code: 'no_package_selected', message: '请至少选择一个安装包。' } });
    expect(screen.getByRole('alert')).toHaveTextContent('请至少选择一个安装包。');
  });

  it('shows the no-package notice for an empty catalogue', () => {
    renderPage({ installPackages: [], selectedPackages: [] });
    expect(screen.getByText('当前系统没有可用安装包').closest('.notice')).toHaveClass('blocked');
  });

  it.each([
    ['no log yet', null, '尚未生成', '开始下载后会自动生成日志。', false],
    ['a log path without file', installLog({ path: '/l/install.log', exists: false }), '/l/install.log', '日志会记录下载', false],
    ['an existing log', installLog({ path: '/l/install.log', exists: true, text: 'a\nb' }), '/l/install.log', '日志会记录下载', true],
  ])('log panel: %s', (_name, log, pathText, hint, canOpen) => {
    renderPage({ installLog: log });
    const open = screen.getByRole('button', { name: '打开日志' });
    if (canOpen) expect(open).toBeEnabled();
    else expect(open).toBeDisabled();
    expect(screen.getByText('日志文件').closest('.detail-row')).toHaveTextContent(pathText);
    expect(screen.getByText(hint, { exact: false })).toBeInTheDocument();
  });

  it('shows the batch directory in the log panel when a result exists', () => {
    renderPage({ downloadResult: batchResult({ downloadsDir: '/batch/dir' }) });
    expect(screen.getByText('安装目录', { selector: '.detail-label' }).closest('.detail-row')).toHaveTextContent('/batch/dir');
  });

  it('shows the log preview under its accessible label', () => {
    renderPage({ installLog: installLog({ path: '/l', exists: true, text: '[t] 开始安装任务。\n[t] 下载完成\n' }) });
    expect(screen.getByLabelText('安装日志预览')).toHaveTextContent('[t] 开始安装任务。 [t] 下载完成');
  });

  it.each<[string, ReturnType<typeof configState>, [string, string][]]>([
    [
      'present',
      configState({ status: '已配置 deepseek / deepseek-v4-flash', currentProvider: 'deepseek', currentModel: 'deepseek-v4-flash' }),
      [['状态', '已配置 deepseek / deepseek-v4-flash'], ['线路', 'DeepSeek 官方'], ['模型', 'deepseek-v4-flash'], ['位置', '/Users/u/.codex/config.toml']],
    ],
    // The status says "未配置" once; no line or model rows repeat it.
    ['unconfigured', configState(), [['状态', '未配置'], ['位置', '/Users/u/.codex/config.toml']]],
    [
      'unparseable',
      configState({ exists: true, parseable: false, status: '配置文件存在但无法解析' }),
      [['状态', '配置文件存在但无法解析'], ['位置', '/Users/u/.codex/config.toml']],
    ],
  ])('configuration summary: %s', (_name, config, rows) => {
    renderPage({ config });
    const panel = screen.getByRole('heading', { name: '当前配置' }).closest('section') as HTMLElement;
    expect(panel).toHaveClass('wide');
    const shown = [...panel.querySelectorAll('.detail-row')].map((row) => [
      row.querySelector('.detail-label')!.textContent,
      row.querySelector('.path-value')?.getAttribute('title') ?? row.querySelector('.detail-value')!.textContent,
    ]);
    expect(shown).toEqual(rows);
  });

  it('warns when the configuration could not be read', () => {
    renderPage({ config: null });
    expect(screen.getByText('未能读取配置').closest('.notice')).toHaveClass('warning');
  });

  it('offers the way to the configuration page', async () => {
    const props = renderPage();
    await userEvent.click(screen.getByRole('button', { name: '去一键配置' }));
    expect(props.onGoToConfig).toHaveBeenCalled();
  });
});
