import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { ConfigPage, type ConfigPageProps } from './ConfigPage';
import { renderConfigPage } from '../../test/renderConfigPage';
import { deferred, installFakeBridge, type Handler } from '../../test/fakeBridge';
import { openFileDiff } from '../../test/fileDiffs';
import {
  configCheck,
  configPreview,
  configState,
  envProxyState,
  newApiStatus,
  providers,
  sessionSwitch,
  verification,
  writeResult as writeAnswer,
} from '../../test/fixtures';
import type { BackupInfo, CodexConfigState, CodexVerification, NewApiStatus, WriteResult } from '../../api/types';

const renderPage = renderConfigPage;

const writeResult = (message: string, config: CodexConfigState = configState({ status: '已配置 x / y' })) =>
  writeAnswer({ message, config });

const user = () => userEvent.setup();

describe('environment proxy panel', () => {
  const portField = () => screen.getByLabelText('代理端口');
  const setButton = () => screen.getByRole('button', { name: /^永久设置/ });
  const removeButton = () => screen.getByRole('button', { name: '移除环境代理' });

  it.each([
    ['7890', '永久设置 7890 环境代理', null],
    ['1', '永久设置 1 环境代理', null],
    ['65535', '永久设置 65535 环境代理', null],
    [' 8080 ', '永久设置 8080 环境代理', null],
    ['65536', '永久设置 65536 环境代理', '端口范围是 1–65535。'],
    ['0', '永久设置 7890 环境代理', '端口范围是 1–65535。'],
    ['1.5', '永久设置 7890 环境代理', '端口必须是整数。'],
    ['7890.', '永久设置 7890 环境代理', '端口必须是整数。'],
    ['-1', '永久设置 7890 环境代理', '端口只能包含数字。'],
    ['1e3', '永久设置 7890 环境代理', '端口只能包含数字。'],
    ['', '永久设置 7890 环境代理', '请输入端口号（1–65535 的整数）。'],
  ])('port "%s": label %s, problem %s', async (typed, label, problem) => {
    renderPage();
    await user().clear(portField());
    if (typed) await user().type(portField(), typed);
    expect(setButton()).toHaveTextContent(label);
    if (problem === null) {
      expect(setButton()).toBeEnabled();
      expect(portField()).toHaveAttribute('aria-invalid', 'false');
    } else {
      expect(setButton()).toBeDisabled();
      expect(portField()).toHaveAttribute('aria-invalid', 'true');
      expect(portField()).toHaveAccessibleDescription(problem);
    }
    expect(removeButton()).toBeEnabled();
  });

  it('starts from the state port, 7890 without a state, and follows a new state', () => {
    const { view, props } = renderPage({ envProxy: envProxyState({ port: 8080 }) });
    expect(portField()).toHaveValue('8080');
    view.rerender(<ConfigPage {...props} envProxy={envProxyState({ port: 7891 })} />);
    expect(portField()).toHaveValue('7891');
    view.unmount();
    renderPage({ envProxy: null });
    expect(portField()).toHaveValue('7890');
    expect(screen.getByText('暂时无法读取环境代理状态').closest('.notice')).toHaveClass('warning');
  });

  it('sends port 0 when removing with the field emptied', async () => {
    const bridge = installFakeBridge({
      write_env_proxy_config: () => ({ ok: true, message: '已移除永久环境代理设置。', state: envProxyState() }),
    });
    const { props } = renderPage();
    await user().clear(portField());
    await user().click(removeButton());
    expect(bridge.callsOf('write_env_proxy_config')).toEqual([{ enabled: false, port: 0 }]);
    expect(props.onEnvProxy).toHaveBeenCalledWith(envProxyState());
    expect(screen.getByText('已移除永久环境代理设置。').closest('.notice')).toHaveClass('ok');
  });

  it('sets the proxy, disables both buttons while busy and shows the message', async () => {
    const pending = deferred<unknown>();
    const bridge = installFakeBridge({ write_env_proxy_config: () => pending.promise });
    const enabledState = envProxyState({ enabled: true, port: 7891, message: '已永久设置环境代理端口 7891。' });
    const { props } = renderPage();
    await user().clear(portField());
    await user().type(portField(), '7891');
    await user().click(setButton());
    expect(bridge.callsOf('write_env_proxy_config')).toEqual([{ enabled: true, port: 7891 }]);
    expect(setButton()).toBeDisabled();
    expect(removeButton()).toBeDisabled();
    await act(async () =>
      pending.resolve({ ok: true, message: '已永久设置环境代理端口 7891。新开的 Codex 会使用这个代理。', state: enabledState }),
    );
    expect(props.onEnvProxy).toHaveBeenCalledWith(enabledState);
    expect(screen.getByText('已永久设置环境代理端口 7891。新开的 Codex 会使用这个代理。')).toBeInTheDocument();
    expect(removeButton()).toBeEnabled();
  });

  it('shows a failed write as an error and keeps the state', async () => {
    installFakeBridge({
      write_env_proxy_config: () => {
        throw { code: 'proxy_env_failed', message: '当前用户环境代理没有同步成功。', detail: 'HTTPS_PROXY' };
      },
    });
    const { props } = renderPage();
    await user().click(setButton());
    const alert = screen.getByRole('alert');
    expect(alert).toHaveTextContent('当前用户环境代理没有同步成功。');
    expect(alert).toHaveTextContent('HTTPS_PROXY');
    expect(props.onEnvProxy).not.toHaveBeenCalled();
  });

  it('never sends a fractional port: the field says why instead', async () => {
    const bridge = installFakeBridge({ write_env_proxy_config: () => null });
    renderPage();
    await user().clear(portField());
    await user().type(portField(), '7890.5{Enter}');
    await user().click(setButton());
    expect(bridge.callsOf('write_env_proxy_config')).toEqual([]);
    expect(screen.getByText('端口必须是整数。')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('line selection', () => {
  it('switches tabs and shows the facts of the selected line', async () => {
    renderPage();
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.textContent)).toEqual(['DeepSeek 官方', 'NewAPI 中转']);
    expect(tabs[0]).toHaveAttribute('aria-selected', 'true');
    expect(tabs[0]).toHaveClass('selected');
    expect(screen.getByText('https://api.deepseek.example/')).toBeInTheDocument();
    expect(screen.getByText('写入 models.json 官方模型目录')).toHaveClass('chip');
    expect(screen.getByRole('heading', { name: 'DeepSeek 官方 API' })).toBeInTheDocument();

    await user().click(tabs[1]!);
    expect(screen.getAllByRole('tab')[1]).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('https://relay.example/v1')).toBeInTheDocument();
    expect(screen.getByText('由服务端模型列表决定')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'NewAPI 国内中转' })).toBeInTheDocument();
  });

  it('moves between tabs with the arrow keys', async () => {
    renderPage();
    screen.getAllByRole('tab')[0]!.focus();
    await user().keyboard('{ArrowRight}');
    expect(screen.getAllByRole('tab')[1]).toHaveFocus();
    expect(screen.getAllByRole('tab')[1]).toHaveAttribute('aria-selected', 'true');
  });

  it('leaves the facts out when the line has no definition', () => {
    renderPage({ providers: providers().filter((p) => p.id !== 'deepseek') });
    expect(screen.queryByText('服务地址')).toBeNull();
  });
});

describe('DeepSeek flow', () => {
  const keyField = () => screen.getByLabelText('DeepSeek API Key');
  const submit = () => screen.getByRole('button', { name: '一键配置 DeepSeek' });

  it.each([
    ['11 characters', 'sk-12345678', false],
    ['12 characters', 'sk-123456789', true],
    ['11 characters inside spaces', '  sk-12345678  ', false],
    ['empty', '', false],
  ])('key of %s: configure enabled %s', async (_name, typed, enabled) => {
    renderPage();
    if (typed) await user().type(keyField(), typed);
    if (enabled) expect(submit()).toBeEnabled();
    else expect(submit()).toBeDisabled();
  });

  it('masks the key until shown, with the toggle named by its action', async () => {
    renderPage();
    expect(keyField()).toHaveAttribute('type', 'password');
    expect(keyField()).toHaveAttribute('autocomplete', 'off');
    await user().click(screen.getByRole('button', { name: '显示密钥' }));
    expect(keyField()).toHaveAttribute('type', 'text');
    await user().click(screen.getByRole('button', { name: '隐藏密钥' }));
    expect(keyField()).toHaveAttribute('type', 'password');
  });

  it('writes on Enter with the key as typed, then empties it, passes the config on and refreshes', async () => {
    const pending = deferred<unknown>();
    const bridge = installFakeBridge({ write_deepseek_config: () => pending.promise });
    const fresh = configState({ status: '已配置 deepseek / deepseek-v4-flash' });
    const { props } = renderPage();
    await user().type(keyField(), ' sk-abcdefghijkl {Enter}');
    expect(bridge.callsOf('write_deepseek_config')).toEqual([{ apiKey: ' sk-abcdefghijkl ' }]);
    expect(submit()).toBeDisabled();
    await act(async () => pending.resolve(writeResult('DeepSeek 配置已写入，并已重新读取配置文件。', fresh)));
    expect(keyField()).toHaveValue('');
    expect(props.onConfig).toHaveBeenCalledWith(fresh);
    expect(props.onProviderWritten).toHaveBeenCalledTimes(1);
    expect(screen.getByText('DeepSeek 配置已写入，并已重新读取配置文件。').closest('.notice')).toHaveClass('ok');
    expect(screen.getByText('一键配置').closest('li')).toHaveClass('step-item', 'ok');
    // The field is empty again, but a key was written: the step keeps its mark.
    expect(screen.getByText('粘贴密钥').closest('li')).toHaveClass('ok');
  });

  it('offers 下一步：测试连接 after a write, which runs the test with focus on it', async () => {
    const bridge = installFakeBridge({
      write_deepseek_config: () => writeResult('DeepSeek 配置已写入，并已重新读取配置文件。'),
      test_provider_connection: () => deferred<unknown>().promise,
    });
    renderPage({ config: configState({ currentProvider: 'deepseek', currentModel: 'deepseek-v4-flash' }) });
    expect(screen.queryByRole('button', { name: '下一步：测试连接' })).toBeNull();
    await user().type(keyField(), 'sk-abcdefghijkl{Enter}');
    await user().click(await screen.findByRole('button', { name: '下一步：测试连接' }));
    expect(bridge.callsOf('test_provider_connection')).toHaveLength(1);
    expect(screen.getByRole('button', { name: '测试连接' })).toHaveFocus();
  });

  it('shows a failure and keeps the key', async () => {
    installFakeBridge({
      write_deepseek_config: () => {
        throw { code: 'official_catalog_missing', message: '没有在官方脚本中找到 models.json 模板。', detail: null };
      },
    });
    const { props } = renderPage();
    await user().type(keyField(), 'sk-abcdefghijkl');
    await user().click(submit());
    expect(screen.getByRole('alert')).toHaveTextContent('没有在官方脚本中找到 models.json 模板。');
    expect(keyField()).toHaveValue('sk-abcdefghijkl');
    expect(props.onProviderWritten).not.toHaveBeenCalled();
    expect(screen.getByText('粘贴密钥').closest('li')).toHaveClass('ok');
    expect(screen.getByText('一键配置').closest('li')).toHaveClass('idle');
  });

  it.each<[string, string | null, string, [string, string, string]]>([
    ['nothing typed, another line active', 'newapi', '', ['idle', 'idle', 'idle']],
    ['nothing typed, no line active', null, '', ['idle', 'idle', 'idle']],
    ['a key typed', null, 'sk-abc', ['ok', 'ok', 'idle']],
    ['this line active, field empty', 'deepseek', '', ['ok', 'ok', 'ok']],
  ])('step marks rest on facts: %s', async (_case, active, typed, marks) => {
    renderPage({ config: configState({ currentProvider: active }) });
    if (typed) await user().type(keyField(), typed);
    const states = ['准备账号', '粘贴密钥', '一键配置'].map((title) => {
      const item = screen.getByText(title).closest('li')!;
      return ['ok', 'idle'].find((kind) => item.classList.contains(kind));
    });
    expect(states).toEqual(marks);
  });

  it('opens the console API-keys page from the definition', async () => {
    const bridge = installFakeBridge({ open_url: () => null });
    renderPage();
    await user().click(screen.getByRole('button', { name: '打开 API Key 页面' }));
    expect(bridge.callsOf('open_url')).toEqual([{ url: 'https://console.deepseek.example/api_keys' }]);
  });
});

describe('NewAPI flow', () => {
  const tokenField = () => screen.getByLabelText('NewAPI Token');
  const readModels = () => screen.getByRole('button', { name: '读取可用模型' });
  const configure = () => screen.getByRole('button', { name: '一键配置中转' });

  async function openNewApi(overrides: Partial<ConfigPageProps> = {}) {
    const rendered = renderPage(overrides);
    await user().click(screen.getByRole('tab', { name: 'NewAPI 中转' }));
    return rendered;
  }

  it.each([
    ['7 characters', 'sk-1234', false],
    ['7 characters inside spaces', '  sk-1234 ', false],
    ['8 characters', 'sk-12345', true],
  ])('token of %s: reading models enabled %s', async (_name, typed, enabled) => {
    await openNewApi();
    await user().type(tokenField(), typed);
    if (enabled) expect(readModels()).toBeEnabled();
    else expect(readModels()).toBeDisabled();
    expect(configure()).toBeDisabled();
  });

  it('fills the list with the models in order, chooses the first, then configures', async () => {
    const bridge = installFakeBridge({
      list_newapi_models: () => ({ ok: true, models: ['b', 'a', 'b'], message: '已读取可用模型。' }),
      write_newapi_config: () => writeResult('NewAPI 配置已写入，并已重新读取配置文件。'),
    });
    const { props } = await openNewApi();
    await user().type(tokenField(), ' sk-token-1 ');
    await user().click(readModels());
    expect(bridge.callsOf('list_newapi_models')).toEqual([{ token: ' sk-token-1 ' }]);
    const select = screen.getByLabelText('模型');
    expect(within(select).getAllByRole('option').map((o) => o.textContent)).toEqual(['b', 'a', 'b']);
    expect(select).toHaveValue('b');
    expect(screen.getByText('选择 Token 与模型').closest('li')).toHaveClass('ok');

    await user().selectOptions(select, 'a');
    await user().click(configure());
    expect(bridge.callsOf('write_newapi_config')).toEqual([{ token: ' sk-token-1 ', model: 'a' }]);
    expect(tokenField()).toHaveValue('');
    expect(props.onProviderWritten).toHaveBeenCalledTimes(1);
    expect(screen.getByText('NewAPI 配置已写入，并已重新读取配置文件。').closest('.notice')).toHaveClass('ok');
    expect(screen.getByText('一键配置中转', { selector: 'strong' }).closest('li')).toHaveClass('ok');
    // The model list and the choice stay after the write.
    expect(screen.getByLabelText('模型')).toHaveValue('a');
  });

  it('enables configuring for any non-empty token once a model is chosen', async () => {
    installFakeBridge({ list_newapi_models: () => ({ ok: true, models: ['m'], message: '已读取可用模型。' }) });
    await openNewApi();
    await user().type(tokenField(), 'sk-12345');
    await user().click(readModels());
    await user().clear(tokenField());
    await user().type(tokenField(), 'x');
    expect(configure()).toBeEnabled();
    expect(readModels()).toBeDisabled();
  });

  it('shows an unsuccessful list as models_unavailable and chooses nothing', async () => {
    installFakeBridge({
      list_newapi_models: () => ({ ok: false, models: [], message: '模型接口返回 HTTP 401 Unauthorized。' }),
    });
    await openNewApi();
    await user().type(tokenField(), 'sk-12345678');
    await user().click(readModels());
    expect(screen.getByRole('alert')).toHaveTextContent('模型接口返回 HTTP 401 Unauthorized。');
    expect(screen.queryByLabelText('模型')).toBeNull();
    expect(configure()).toBeDisabled();
  });

  it('empties an earlier list when a later read is unsuccessful', async () => {
    const bridge = installFakeBridge({ list_newapi_models: () => ({ ok: true, models: ['m1'], message: '已读取可用模型。' }) });
    await openNewApi();
    await user().type(tokenField(), 'sk-12345678');
    await user().click(readModels());
    expect(screen.getByLabelText('模型')).toHaveValue('m1');
    bridge.on('list_newapi_models', () => ({ ok: false, models: [], message: '服务返回的模型列表为空。' }));
    await user().click(readModels());
    expect(screen.queryByLabelText('模型')).toBeNull();
    expect(screen.getByText('选择 Token 与模型').closest('li')).toHaveClass('idle');
  });

  it('keeps an earlier success notice when a later write fails', async () => {
    const bridge = installFakeBridge({
      list_newapi_models: () => ({ ok: true, models: ['m'], message: '已读取可用模型。' }),
      write_newapi_config: () => writeResult('NewAPI 配置已写入，并已重新读取配置文件。'),
    });
    await openNewApi();
    await user().type(tokenField(), 'sk-12345678');
    await user().click(readModels());
    await user().click(configure());
    bridge.on('write_newapi_config', () => {
      throw { code: 'model_invalid', message: '模型名称不符合预期。', detail: null };
    });
    await user().type(tokenField(), 'sk-12345678');
    await user().click(configure());
    expect(screen.getByRole('alert')).toHaveTextContent('模型名称不符合预期。');
    expect(screen.getByText('NewAPI 配置已写入，并已重新读取配置文件。')).toBeInTheDocument();
  });

  it('opens the relay top-up page', async () => {
    const bridge = installFakeBridge({ open_url: () => null });
    await openNewApi();
    await user().click(screen.getByRole('button', { name: '前往充值' }));
    expect(bridge.callsOf('open_url')).toEqual([{ url: 'https://relay.example/console/topup' }]);
  });

  const tileOf = (label: string) =>
    screen.getByText(label, { selector: '.tile-label' }).closest('.status-tile') as HTMLElement;

  it.each<[string, Partial<NewApiStatus>, string, string, string]>([
    ['named and versioned', {}, 'ok', 'Relay', 'v0.9.1'],
    // No placeholder name: the relay's own host.
    ['no name, no version', { systemName: null, version: null }, 'ok', 'relay.example', '已读取公开服务状态。'],
    ['unreachable', { reachable: false, systemName: 'Relay', version: null, message: '服务返回 HTTP 503 Service Unavailable。' }, 'error', '无法连接', 'relay.example'],
  ])('instance tile: %s', async (_name, overrides, kind, value, detail) => {
    await openNewApi({ newApiStatus: newApiStatus(overrides) });
    const t = tileOf('实例');
    expect(t).toHaveClass(kind);
    expect(t).toHaveTextContent(value);
    expect(t).toHaveTextContent(detail);
  });

  it('shows an unreachable relay by what was measured alone, its failure once', async () => {
    const message = '服务返回 HTTP 503 Service Unavailable。';
    await openNewApi({ newApiStatus: newApiStatus({ reachable: false, passwordLoginEnabled: null, message }) });
    expect(screen.queryByText('密码登录', { selector: '.tile-label' })).toBeNull();
    expect(screen.queryByText('额度规则', { selector: '.tile-label' })).toBeNull();
    expect(screen.getAllByText(message)).toHaveLength(1);
  });

  it.each<[string, Partial<NewApiStatus>, string, string, string]>([
    ['password login on, no captcha', { passwordLoginEnabled: true, turnstileCheck: false }, 'ok', '已开启', '未要求验证码'],
    // Not answered is not "off".
    ['password login null', { passwordLoginEnabled: null, turnstileCheck: true }, 'idle', '未知', '服务端要求验证码'],
    ['password login off', { passwordLoginEnabled: false, turnstileCheck: null }, 'blocked', '未开启', ''],
  ])('password tile: %s', async (_name, overrides, kind, value, detail) => {
    await openNewApi({ newApiStatus: newApiStatus(overrides) });
    const t = tileOf('密码登录');
    expect(t).toHaveClass(kind);
    expect(t).toHaveTextContent(value);
    expect(t.querySelector('.tile-detail')?.textContent ?? '').toBe(detail);
  });

  it.each<[string, Partial<NewApiStatus>, string, string]>([
    ['quota known', { quotaPerUnit: 500000, quotaDisplayType: 'USD' }, 'USD', 'quota_per_unit: 500000'],
    ['quota 0', { quotaPerUnit: 0, quotaDisplayType: null }, '未知', '需登录后读取余额'],
    ['quota null', { quotaPerUnit: null }, 'USD', '需登录后读取余额'],
  ])('quota tile: %s', async (_name, overrides, value, detail) => {
    await openNewApi({ newApiStatus: newApiStatus(overrides) });
    const t = tileOf('额度规则');
    expect(t).toHaveClass('idle');
    expect(t).toHaveTextContent(value);
    expect(t).toHaveTextContent(detail);
  });

  it('warns without a relay status and says the status is being read', async () => {
    await openNewApi({ newApiStatus: null });
    expect(screen.getByText('暂时无法读取 NewAPI 状态').closest('.notice')).toHaveClass('warning');
    const step = screen.getByText('连接固定实例').closest('li');
    expect(step).toHaveClass('warning');
    expect(step).toHaveTextContent('正在读取服务状态。');
  });
});

describe('configuration and restore', () => {
  const backups = [
    { name: 'backup-20260803-140509', createdAt: '20260803-140509', configPath: '/b/1' },
    { name: 'backup-20260802-090000', createdAt: '20260802-090000', configPath: '/b/2' },
  ];

  it('shows the summary with fallbacks and opens the configuration location', async () => {
    const bridge = installFakeBridge({ open_path: () => null });
    renderPage();
    const panel = screen.getByRole('heading', { name: '配置与恢复' }).closest('section') as HTMLElement;
    expect(within(panel).getByText('未配置')).toBeInTheDocument();
    expect(within(panel).getByText('未选择')).toBeInTheDocument();
    expect(within(panel).queryByRole('button', { name: /^恢复/ })).toBeNull();
    await user().click(within(panel).getByRole('button', { name: '打开配置位置' }));
    expect(bridge.callsOf('open_path')).toEqual([{ path: '/Users/u/.codex/config.toml' }]);
  });

  it('restores the pressed backup once confirmed, every restore button busy meanwhile and focus kept', async () => {
    const pending = deferred<unknown>();
    const bridge = installFakeBridge({ preview_restore_backup: () => configPreview(), restore_backup: () => pending.promise });
    const restored = configState({ status: '已配置 newapi / m', currentProvider: 'newapi', currentModel: 'm', backups });
    const { props } = renderPage({ config: configState({ backups }) });
    await user().click(screen.getByRole('button', { name: '恢复 20260802-090000' }));
    expect(bridge.callsOf('restore_backup')).toEqual([]);
    const confirm = screen.getByRole('button', { name: '确认恢复' });
    await user().click(confirm);
    expect(bridge.callsOf('restore_backup')).toEqual([{ backupName: 'backup-20260802-090000' }]);
    for (const b of screen.getAllByRole('button', { name: /^恢复 / })) expect(b).toHaveAttribute('aria-disabled', 'true');
    expect(confirm).toHaveFocus();
    await user().click(confirm);
    await user().click(screen.getAllByRole('button', { name: /^恢复 / })[0]!);
    expect(bridge.callsOf('restore_backup')).toHaveLength(1);
    await act(async () => pending.resolve(writeResult('已恢复备份。', restored)));
    expect(props.onConfig).toHaveBeenCalledWith(restored);
    expect(props.onProviderWritten).not.toHaveBeenCalled();
    expect(screen.getByText('已恢复备份。').closest('.notice')).toHaveClass('ok');
  });

  it('shows a failed restore as an error', async () => {
    installFakeBridge({
      preview_restore_backup: () => configPreview(),
      restore_backup: () => {
        throw { code: 'backup_not_found', message: '没有找到这个备份。', detail: null };
      },
    });
    renderPage({ config: configState({ backups }) });
    await user().click(screen.getByRole('button', { name: '恢复 20260803-140509' }));
    await user().click(screen.getByRole('button', { name: '确认恢复' }));
    expect(screen.getByRole('alert')).toHaveTextContent('没有找到这个备份。');
  });

  it('warns when the configuration could not be read', () => {
    renderPage({ config: null });
    expect(screen.getByText('暂时无法读取 Codex 配置').closest('.notice')).toHaveClass('warning');
  });
});

describe('result notices after a later configuration change', () => {
  const backups = [{ name: 'backup-20260803-140509', createdAt: '20260803-140509', configPath: '/b/1' }];
  const NOTICES = {
    deepseek: 'DeepSeek 配置已写入',
    newapi: 'NewAPI 配置已写入',
    restore: '已恢复备份。',
    fix: '已修复所选问题。',
  } as const;
  type Step = keyof typeof NOTICES | 'refresh';

  it.each<[string, Step[], Step[], Step[]]>([
    ['a restore after a DeepSeek write', ['deepseek', 'restore'], ['restore'], ['deepseek']],
    ['a DeepSeek write after a restore', ['restore', 'deepseek'], ['deepseek'], ['restore']],
    ['a restore after a NewAPI write', ['newapi', 'restore'], ['restore'], ['newapi']],
    ['a NewAPI write after a restore', ['restore', 'newapi'], ['newapi'], ['restore']],
    ['a second restore', ['restore', 'restore'], ['restore'], []],
    ['a refresh after a DeepSeek write', ['deepseek', 'refresh'], ['deepseek'], []],
    ['a fix after a restore', ['restore', 'fix'], ['fix'], ['restore']],
    ['a fix after a DeepSeek write', ['deepseek', 'fix'], ['fix'], ['deepseek']],
  ])('%s', async (_case, steps, shown, gone) => {
    installFakeBridge({
      write_deepseek_config: () => writeResult(NOTICES.deepseek, configState({ backups })),
      list_newapi_models: () => ({ ok: true, models: ['m'], message: '已读取可用模型。' }),
      write_newapi_config: () => writeResult(NOTICES.newapi, configState({ backups })),
      preview_restore_backup: () => configPreview(),
      restore_backup: () => writeResult(NOTICES.restore, configState({ backups })),
      check_codex_config: () =>
        configCheck({
          findings: [{ id: 'wire-api-chat', severity: 'error', message: 'wire_api 不能是 chat。', line: 4, fixable: true }],
        }),
      preview_fix_codex_config: () => configPreview(),
      fix_codex_config: () => writeResult(NOTICES.fix, configState({ backups })),
    });
    const { view, props } = renderPage({ config: configState({ backups }) });
    for (const step of steps) {
      if (step === 'deepseek') {
        await user().type(screen.getByLabelText('DeepSeek API Key'), 'sk-abcdefghijkl');
        await user().click(screen.getByRole('button', { name: '一键配置 DeepSeek' }));
      } else if (step === 'newapi') {
        await user().click(screen.getByRole('tab', { name: 'NewAPI 中转' }));
        await user().type(screen.getByLabelText('NewAPI Token'), 'sk-token-1');
        await user().click(screen.getByRole('button', { name: '读取可用模型' }));
        await user().click(screen.getByRole('button', { name: '一键配置中转' }));
      } else if (step === 'restore') {
        await user().click(screen.getByRole('button', { name: '恢复 20260803-140509' }));
        await user().click(screen.getByRole('button', { name: '确认恢复' }));
      } else if (step === 'fix') {
        await user().click(await screen.findByRole('button', { name: '修复：wire_api 不能是 chat。' }));
        const confirm = await screen.findByRole('button', { name: '确认修复' });
        await waitFor(() => expect(confirm).toHaveAttribute('aria-disabled', 'false'));
        await user().click(confirm);
      } else {
        view.rerender(<ConfigPage {...props} config={configState({ backups, status: '已配置 x / y' })} />);
      }
    }
    for (const step of shown) expect(screen.getByText(NOTICES[step as keyof typeof NOTICES])).toBeInTheDocument();
    for (const step of gone) {
      await waitFor(() => expect(screen.queryByText(NOTICES[step as keyof typeof NOTICES])).toBeNull());
    }
  });
});

describe('keyboard and focus on the provider forms', () => {
  type Way = 'deepseek-enter' | 'deepseek-click' | 'deepseek-refused' | 'models-enter' | 'models-short-enter' | 'newapi-write';
  const refused = { code: 'config_write_failed', message: '写入配置失败。', detail: null };

  it.each<[Way, string, Record<string, number>, { field: string } | { notice: string } | { button: string }]>([
    ['deepseek-enter', 'Enter in the key field writes; focus stays on the field', { write_deepseek_config: 1 }, { field: 'DeepSeek API Key' }],
    ['deepseek-click', 'the button writes; focus goes to the result', { write_deepseek_config: 1 }, { notice: 'DeepSeek 配置已写入' }],
    ['deepseek-refused', 'a refused write keeps the key; focus stays on the button', { write_deepseek_config: 1 }, { button: '一键配置 DeepSeek' }],
    ['models-enter', 'Enter in the token field reads the models', { list_newapi_models: 1 }, { field: 'NewAPI Token' }],
    ['models-short-enter', 'Enter with too short a token reads nothing', { list_newapi_models: 0 }, { field: 'NewAPI Token' }],
    ['newapi-write', 'the relay write; focus goes to the result', { list_newapi_models: 1, write_newapi_config: 1 }, { notice: 'NewAPI 配置已写入' }],
  ])('%s: %s', async (way, _case, calls, focused) => {
    const bridge = installFakeBridge({
      write_deepseek_config: () => {
        if (way === 'deepseek-refused') throw refused;
        return writeResult('DeepSeek 配置已写入');
      },
      list_newapi_models: () => ({ ok: true, models: ['m'], message: '已读取可用模型。' }),
      write_newapi_config: () => writeResult('NewAPI 配置已写入'),
    });
    renderPage();
    if (way.startsWith('deepseek')) {
      await user().type(screen.getByLabelText('DeepSeek API Key'), 'sk-abcdefghijkl');
      if (way === 'deepseek-enter') await user().keyboard('{Enter}');
      else await user().click(screen.getByRole('button', { name: '一键配置 DeepSeek' }));
    } else {
      await user().click(screen.getByRole('tab', { name: 'NewAPI 中转' }));
      await user().type(screen.getByLabelText('NewAPI Token'), way === 'models-short-enter' ? 'sk-1' : 'sk-token-1');
      await user().keyboard('{Enter}');
      if (way === 'newapi-write') await user().click(screen.getByRole('button', { name: '一键配置中转' }));
    }
    for (const [command, count] of Object.entries(calls)) expect(bridge.callsOf(command)).toHaveLength(count);
    await waitFor(() => {
      if ('field' in focused) expect(screen.getByLabelText(focused.field)).toHaveFocus();
      else if ('button' in focused) expect(screen.getByRole('button', { name: focused.button })).toHaveFocus();
      else expect(screen.getByText(focused.notice).closest('.notice')).toHaveFocus();
    });
    expect(document.body).not.toHaveFocus();
  });
});

describe("the installed Codex's verdict on a write", () => {
  const taken = { name: 'backup-20260803-140509', createdAt: '20260803-140509', configPath: '/b/1' };
  const older = { name: 'backup-20260802-090000', createdAt: '20260802-090000', configPath: '/b/2' };
  const WRITTEN = 'DeepSeek 配置已写入，并已重新读取配置文件。';
  const PATH = '/opt/homebrew/bin/codex';
  const REFUSAL = 'unknown variant `chat`, expected `responses` in `wire_api`';

  async function writeDeepSeek(answer: Partial<WriteResult>, handlers: Record<string, Handler> = {}) {
    const bridge = installFakeBridge({
      write_deepseek_config: () =>
        writeAnswer({ message: WRITTEN, backup: taken, config: configState({ backups: [taken, older] }), ...answer }),
      ...handlers,
    });
    const rendered = renderPage({ config: configState({ backups: [taken, older] }) });
    await user().type(screen.getByLabelText('DeepSeek API Key'), 'sk-abcdefghijkl');
    await user().click(screen.getByRole('button', { name: '一键配置 DeepSeek' }));
    await screen.findByText(WRITTEN);
    return { bridge, ...rendered };
  }
  const flow = () => screen.getByRole('heading', { name: 'DeepSeek 官方 API' }).closest('section') as HTMLElement;
  const offer = () => within(flow()).queryByRole('button', { name: '恢复写入前的备份' });

  it.each<[string, CodexVerification | null, BackupInfo | null, string | null, string, 'status' | 'alert', boolean]>([
    ['loaded, version known', verification(), taken, 'Codex 0.130.0 已确认可以加载此配置。', 'ok', 'status', false],
    ['loaded, version unknown', verification({ codexVersion: null }), taken, 'Codex 已确认可以加载此配置。', 'ok', 'status', false],
    ['refused, version known', verification({ accepted: false, message: REFUSAL }), taken, `Codex 0.130.0 无法加载此配置：${REFUSAL}`, 'error', 'alert', true],
    ['refused, version unknown', verification({ accepted: false, codexVersion: null, message: REFUSAL }), taken, `Codex 无法加载此配置：${REFUSAL}`, 'error', 'alert', true],
    ['refused, nothing backed up', verification({ accepted: false, message: REFUSAL }), null, `Codex 0.130.0 无法加载此配置：${REFUSAL}`, 'error', 'alert', false],
    ['no verdict', verification({ accepted: null, message: '这个 Codex 版本不能检查配置，请升级后再试。' }), taken, '这个 Codex 版本不能检查配置，请升级后再试。', 'idle', 'status', false],
    ['loaded with warnings', verification({ status: 'warnings', warnings: ['一条提示。'] }), taken, 'Codex 0.130.0 可以加载此配置，但每次启动或对话时都会提示：', 'warning', 'status', false],
    ['no Codex installed', null, taken, null, '', 'status', false],
  ])('%s', async (_case, verdict, backup, text, kind, role, offered) => {
    const { bridge } = await writeDeepSeek({ verification: verdict, backup });
    expect(screen.getByText(WRITTEN).closest('.notice')).toHaveClass('ok');
    if (text === null) {
      expect(flow().querySelector('.verification')).toBeNull();
      expect(within(flow()).queryByText(PATH)).toBeNull();
      return;
    }
    const line = within(flow()).getByText(text).closest('.verification') as HTMLElement;
    expect(line).toHaveClass(kind);
    expect(within(line).getByRole(role)).toHaveTextContent(text);
    expect(within(line).getByText(PATH)).toBeInTheDocument();
    if (offered) expect(offer()).toBeEnabled();
    else expect(offer()).toBeNull();
    // Nothing is put back unasked.
    expect(bridge.callsOf('restore_backup')).toEqual([]);
  });

  it.each<[string, string | null]>([
    ['the old file replaced whole', '原来的 config.toml 无法解析，已整体替换；原文件在备份中。'],
    ['nothing to tell', null],
  ])('the write notice: %s', async (_case, notice) => {
    await writeDeepSeek({ notice });
    const warnings = flow().querySelectorAll('.notice.warning');
    if (notice === null) {
      expect(warnings).toHaveLength(0);
      return;
    }
    expect(warnings).toHaveLength(1);
    expect(warnings[0]).toHaveTextContent(notice);
    expect(warnings[0]).toHaveAttribute('role', 'status');
    // Beside the message it qualifies: right after it.
    expect(screen.getByText(WRITTEN).closest('.notice')?.nextElementSibling).toBe(warnings[0]);
  });

  it('lists each warning Codex would give, says what the switch hides from the session lists, and still offers the next step', async () => {
    const WARNINGS = ['Codex 没有模型 gpt-5.5 的信息，将按通用设置运行，每次启动都会提示。', 'Codex 会忽略设置 `preferred_auth_method`。'];
    const change = sessionSwitch({ fromProvider: 'newapi', toProvider: 'deepseek', hiddenSessions: 3, shownSessions: 5, message: '切换后不再显示 newapi 线路的 3 个会话。' });
    await writeDeepSeek({ verification: verification({ status: 'warnings', warnings: WARNINGS, message: '' }), sessionSwitch: change });
    const line = flow().querySelector('.verification') as HTMLElement;
    expect(line).toHaveClass('warning');
    expect(within(line).getByRole('img', { name: '警告' })).toBeInTheDocument();
    const listed = within(within(line).getByRole('list', { name: 'Codex 的提示' })).getAllByRole('listitem');
    expect(listed.map((item) => item.textContent)).toEqual(WARNINGS);
    // Not an error: nothing is offered back, and the line can be tested next.
    expect(within(line).queryByRole('alert')).toBeNull();
    expect(offer()).toBeNull();
    expect(within(flow()).getByRole('button', { name: '下一步：测试连接' })).toBeInTheDocument();

    const sessions = within(flow()).getByText(change.message).closest('.notice') as HTMLElement;
    expect(sessions).toHaveClass('warning');
    expect(sessions).toHaveAttribute('role', 'status');
    // Beside the message, before Codex's verdict.
    expect(screen.getByText(WRITTEN).compareDocumentPosition(sessions) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(sessions.compareDocumentPosition(line) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it('restores the backup the refused write took only once confirmed, through the backups’ own confirmation', async () => {
    const restoredBackup = { name: 'backup-20260803-140600', createdAt: '20260803-140600', configPath: '/b/0' };
    const diff = ['@@ -1 +1 @@', '-wire_api = "chat"', '+wire_api = "responses"'].join('\n');
    const { bridge, props } = await writeDeepSeek(
      { verification: verification({ accepted: false, message: REFUSAL }) },
      {
        preview_restore_backup: () =>
          configPreview({
            files: [{ path: '/Users/u/.codex/config.toml', existed: true, changed: true, addedLines: 1, removedLines: 1, diff }],
          }),
        restore_backup: () =>
          writeAnswer({
            message: '已恢复所选备份。',
            backup: restoredBackup,
            config: configState({ backups: [restoredBackup, taken, older] }),
            verification: verification(),
          }),
      },
    );
    await user().click(offer()!);
    expect(bridge.callsOf('restore_backup')).toEqual([]);
    expect(bridge.callsOf('preview_restore_backup')).toEqual([{ backupName: taken.name }]);

    const confirm = screen.getByRole('button', { name: '确认恢复' });
    const row = confirm.closest('.backup-row') as HTMLElement;
    expect(within(row).getByRole('button', { name: `恢复 ${taken.createdAt}` })).toBeInTheDocument();
    await waitFor(() => expect(confirm).toHaveFocus());
    expect(await openFileDiff('config.toml', row)).toHaveTextContent('+wire_api = "responses"');
    expect(within(row).getByRole('group', { name: /^用这个备份替换当前配置？/ })).toContainElement(confirm);

    await user().click(confirm);
    expect(bridge.callsOf('restore_backup')).toEqual([{ backupName: taken.name }]);
    expect(props.onConfig).toHaveBeenLastCalledWith(configState({ backups: [restoredBackup, taken, older] }));
    const restoreNotice = await screen.findByText('已恢复所选备份。');
    await waitFor(() => expect(restoreNotice.closest('.notice')).toHaveFocus());
    expect(screen.queryByRole('button', { name: '确认恢复' })).toBeNull();
    // The restore's own verdict, and the write's refusal gone with the write's result.
    const panel = screen.getByRole('heading', { name: '配置与恢复' }).closest('section') as HTMLElement;
    expect(within(panel).getByText('Codex 0.130.0 已确认可以加载此配置。')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText(WRITTEN)).toBeNull());
    expect(screen.queryByText(`Codex 0.130.0 无法加载此配置：${REFUSAL}`)).toBeNull();
  });
});
