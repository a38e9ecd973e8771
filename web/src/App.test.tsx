import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { App } from './App';
import { startPage } from './app/pageStart';
import { deferred, installFakeBridge, refreshAnswers } from './test/fakeBridge';
import { configPreview, configState, newApiStatus, verification, writeResult } from './test/fixtures';

const refreshButton = () => screen.getByRole('button', { name: '刷新状态' });
const loaded = () => waitFor(() => expect(refreshButton()).not.toHaveAttribute('aria-disabled'));
const user = () => userEvent.setup();

describe('App shell', () => {
  it('switches pages from the navigation, marking the current one', async () => {
    installFakeBridge();
    render(<App />);
    await loaded();
    const nav = screen.getByRole('navigation');
    const install = screen.getByRole('button', { name: '安装' });
    const config = screen.getByRole('button', { name: '配置' });
    expect(nav).toContainElement(install);
    expect(install).toHaveClass('active');
    expect(install).toHaveAttribute('aria-current', 'page');
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('安装 Codex');
    expect(screen.getByText('先确认电脑状态，再选择可信安装来源。')).toBeInTheDocument();

    await user().click(config);
    expect(config).toHaveClass('active');
    expect(install).not.toHaveClass('active');
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('配置 Codex');
    expect(screen.getByText('选择一条服务线路，预览差异后再写入配置。')).toBeInTheDocument();
    expect(screen.getByRole('tablist', { name: '服务线路' })).toBeInTheDocument();
  });

  it('labels the sidebar and tells where secrets go', async () => {
    installFakeBridge();
    render(<App />);
    await loaded();
    expect(screen.getByRole('complementary', { name: '一级任务' })).toBeInTheDocument();
    expect(screen.getByText('密钥和密码只交给桌面后端处理，不写入浏览器存储。')).toBeInTheDocument();
  });

  it('shows the loading band instead of the page while a refresh runs, with the button busy and spinning', async () => {
    const bridge = installFakeBridge();
    render(<App />);
    await loaded();
    const slow = deferred<unknown>();
    bridge.on('get_system_status', () => slow.promise);
    await user().click(refreshButton());
    // Busy, the button keeps its focus and ignores presses.
    expect(refreshButton()).toHaveAttribute('aria-disabled', 'true');
    expect(refreshButton()).toHaveFocus();
    await user().click(refreshButton());
    expect(bridge.callsOf('get_system_status')).toHaveLength(2);
    expect(refreshButton().querySelector('svg')).toHaveClass('spin');
    expect(screen.getByLabelText('正在读取状态')).toHaveClass('loading-band');
    expect(screen.queryByText('当前电脑与环境状态')).toBeNull();
    await act(async () => slow.resolve(refreshAnswers().get_system_status!(undefined)));
    await loaded();
    expect(refreshButton().querySelector('svg')).not.toHaveClass('spin');
    expect(screen.getByText('当前电脑与环境状态')).toBeInTheDocument();
    expect(refreshButton()).toHaveFocus();
  });

  it('with the first answers in before it renders, shows the page at once, never the loading band', async () => {
    installFakeBridge();
    const start = await startPage(50);
    render(<App start={start} />);
    expect(screen.queryByLabelText('正在读取状态')).toBeNull();
    expect(screen.getByText('当前电脑与环境状态')).toBeInTheDocument();
    expect(refreshButton()).not.toHaveAttribute('aria-disabled');
  });

  it('shows a failed refresh above the page and keeps the earlier data', async () => {
    const bridge = installFakeBridge();
    render(<App />);
    await loaded();
    expect(screen.getByText('macOS 14.5')).toBeInTheDocument();
    bridge.on('get_newapi_status', () => {
      throw { code: 'network_error', message: '网络请求没有完成。', detail: 'error decoding response body' };
    });
    await user().click(refreshButton());
    await loaded();
    const alert = screen.getByRole('alert');
    expect(alert).toHaveTextContent('网络请求没有完成。');
    expect(alert).toHaveTextContent('error decoding response body');
    expect(screen.getByText('macOS 14.5')).toBeInTheDocument();
  });

  it('outside the desktop shell shows the runtime notice and the missing-status notice', async () => {
    delete window.__CODEX_BRIDGE__;
    render(<App />);
    await loaded();
    expect(screen.getByRole('alert')).toHaveTextContent('请通过桌面运行方式打开应用，浏览器预览只能查看界面。');
    expect(screen.getByText('暂时无法读取电脑状态')).toBeInTheDocument();
  });

  it('an ordinary refresh rebuilds the configuration page', async () => {
    installFakeBridge();
    render(<App />);
    await loaded();
    await user().click(screen.getByRole('button', { name: '配置' }));
    await user().click(screen.getByRole('tab', { name: 'NewAPI 中转' }));
    await user().type(screen.getByLabelText('NewAPI Token'), 'sk-typed-token');
    await user().click(refreshButton());
    await loaded();
    expect(screen.getByRole('tab', { name: 'DeepSeek 官方' })).toHaveAttribute('aria-selected', 'true');
  });

  it('switching pages rebuilds the page left behind', async () => {
    installFakeBridge();
    render(<App />);
    await loaded();
    await user().click(screen.getByRole('button', { name: '配置' }));
    await user().type(screen.getByLabelText('DeepSeek API Key'), 'sk-abc');
    await user().click(screen.getByRole('button', { name: '安装' }));
    await user().click(screen.getByRole('button', { name: '配置' }));
    expect(screen.getByLabelText('DeepSeek API Key')).toHaveValue('');
  });

  it('after a successful NewAPI write the page comes back as the user left it, with renewed data', async () => {
    const bridge = installFakeBridge({
      ...refreshAnswers(),
      list_newapi_models: () => ({ ok: true, models: ['m1', 'm2'], message: '已读取可用模型。' }),
      write_newapi_config: () =>
        writeResult({
          message: 'NewAPI 配置已写入，并已重新读取配置文件。',
          config: configState({ currentProvider: 'newapi', currentModel: 'm2' }),
        }),
    });
    render(<App />);
    await loaded();
    await user().click(screen.getByRole('button', { name: '配置' }));
    await user().click(screen.getByRole('tab', { name: 'NewAPI 中转' }));
    await user().type(screen.getByLabelText('NewAPI Token'), 'sk-12345678');
    await user().click(screen.getByRole('button', { name: '读取可用模型' }));
    await user().selectOptions(screen.getByLabelText('模型'), 'm2');

    const slow = deferred<unknown>();
    bridge.on('get_newapi_status', () => slow.promise);
    bridge.on('read_codex_config', () => configState({ currentProvider: 'newapi', currentModel: 'm2' }));
    const refreshes = bridge.callsOf('get_system_status').length;
    await user().click(screen.getByRole('button', { name: '一键配置中转' }));

    // The refresh runs: the band takes the page's place.
    expect(bridge.callsOf('get_system_status').length).toBe(refreshes + 1);
    expect(screen.getByLabelText('正在读取状态')).toBeInTheDocument();
    expect(screen.queryByRole('tab', { name: 'NewAPI 中转' })).toBeNull();

    await act(async () => slow.resolve(newApiStatus({ systemName: 'Renewed' })));
    await loaded();
    expect(screen.getByRole('tab', { name: 'NewAPI 中转' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('NewAPI 配置已写入，并已重新读取配置文件。')).toBeInTheDocument();
    expect(screen.getByLabelText('NewAPI Token')).toHaveValue('');
    expect(screen.getByLabelText('模型')).toHaveValue('m2');
    expect(screen.getByText('Renewed')).toBeInTheDocument();
    expect(screen.getAllByText('m2').length).toBeGreaterThan(0);
  });

  it('a write after a restore keeps its own notice and the focus through the refresh it starts', async () => {
    const backups = [{ name: 'backup-1', createdAt: '20260803-140509', configPath: '/b/1' }];
    const bridge = installFakeBridge({
      ...refreshAnswers(),
      read_codex_config: () => configState({ backups }),
      preview_restore_backup: () => configPreview(),
      restore_backup: () => writeResult({ message: '已恢复所选备份。', config: configState({ backups }) }),
      write_deepseek_config: () =>
        writeResult({
          message: 'DeepSeek 配置已写入，并已重新读取配置文件。',
          config: configState({ backups, currentProvider: 'deepseek' }),
        }),
    });
    render(<App />);
    await loaded();
    await user().click(screen.getByRole('button', { name: '配置' }));
    await user().click(screen.getByRole('button', { name: '恢复 20260803-140509' }));
    await user().click(screen.getByRole('button', { name: '确认恢复' }));
    await screen.findByText('已恢复所选备份。');
    await user().type(screen.getByLabelText('DeepSeek API Key'), 'sk-abcdefghijkl');
    // The write's result lands while its refresh still hides the page.
    const slow = deferred<unknown>();
    bridge.on('get_newapi_status', () => slow.promise);
    await user().click(screen.getByRole('button', { name: '一键配置 DeepSeek' }));
    expect(screen.getByLabelText('正在读取状态')).toBeInTheDocument();
    await act(async () => slow.resolve(newApiStatus()));
    await loaded();

    const notice = await screen.findByText('DeepSeek 配置已写入，并已重新读取配置文件。');
    await waitFor(() => expect(notice.closest('.notice')).toHaveFocus());
    expect(screen.queryByText('已恢复所选备份。')).toBeNull();
  });

  it("the installed Codex's verdict on a write comes back with the write's notice after the refresh it starts", async () => {
    const bridge = installFakeBridge({
      ...refreshAnswers(),
      write_deepseek_config: () =>
        writeResult({
          message: 'DeepSeek 配置已写入，并已重新读取配置文件。',
          config: configState({ currentProvider: 'deepseek' }),
          notice: '原来的 config.toml 无法解析，已整体替换。',
          verification: verification(),
        }),
    });
    render(<App />);
    await loaded();
    await user().click(screen.getByRole('button', { name: '配置' }));
    await user().type(screen.getByLabelText('DeepSeek API Key'), 'sk-abcdefghijkl');
    const slow = deferred<unknown>();
    bridge.on('get_newapi_status', () => slow.promise);
    await user().click(screen.getByRole('button', { name: '一键配置 DeepSeek' }));
    expect(screen.getByLabelText('正在读取状态')).toBeInTheDocument();
    await act(async () => slow.resolve(newApiStatus()));
    await loaded();

    const flow = screen.getByRole('heading', { name: 'DeepSeek 官方 API' }).closest('section') as HTMLElement;
    expect(within(flow).getByText('DeepSeek 配置已写入，并已重新读取配置文件。')).toBeInTheDocument();
    expect(within(flow).getByText('原来的 config.toml 无法解析，已整体替换。').closest('.notice')).toHaveClass('warning');
    const line = within(flow).getByText('Codex 0.130.0 已确认可以加载此配置。').closest('.verification');
    expect(line).toHaveClass('ok');
    expect(line).toHaveTextContent('/opt/homebrew/bin/codex');
  });
});
