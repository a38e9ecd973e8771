import { describe, expect, it } from 'vitest';
import { api, call, getErrorMessage } from './bridge';
import { installFakeBridge } from '../test/fakeBridge';

describe('getErrorMessage', () => {
  it.each([
    [
      'a UiError with detail',
      { code: 'file_error', message: '文件操作没有完成。', detail: 'Permission denied' },
      { code: 'file_error', message: '文件操作没有完成。', detail: 'Permission denied' },
    ],
    [
      'a UiError with null detail',
      { code: 'download_running', message: '已有下载任务正在进行，请稍等。', detail: null },
      { code: 'download_running', message: '已有下载任务正在进行，请稍等。' },
    ],
    ['an object with message and no code', { message: '坏了' }, { code: 'unknown', message: '坏了' }],
    ['an object with message and null code', { code: null, message: '坏了' }, { code: 'unknown', message: '坏了' }],
    ['a plain string from the bridge', 'missing argument: port', { code: 'unknown', message: '操作没有完成，请稍后重试。' }],
    ['an object without message', { code: 'x' }, { code: 'unknown', message: '操作没有完成，请稍后重试。' }],
    ['null', null, { code: 'unknown', message: '操作没有完成，请稍后重试。' }],
    ['undefined', undefined, { code: 'unknown', message: '操作没有完成，请稍后重试。' }],
    ['a number', 42, { code: 'unknown', message: '操作没有完成，请稍后重试。' }],
  ])('normalises %s', (_name, rejection, expected) => {
    expect(getErrorMessage(rejection)).toEqual(expected);
  });
});

describe('call', () => {
  it('fails at once with desktop_runtime_required when the bridge is absent', async () => {
    delete window.__CODEX_BRIDGE__;
    const rejection = await call('get_system_status').catch((e: unknown) => e);
    expect(getErrorMessage(rejection)).toEqual({
      code: 'desktop_runtime_required',
      message: '请通过桌面运行方式打开应用，浏览器预览只能查看界面。',
    });
  });

  it('passes the bridge rejection value through unchanged', async () => {
    const bridge = installFakeBridge({
      restore_backup: () => {
        throw { code: 'backup_not_found', message: '找不到备份。', detail: null };
      },
    });
    await expect(api.restoreBackup('backup-1')).rejects.toEqual({
      code: 'backup_not_found',
      message: '找不到备份。',
      detail: null,
    });
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
  });

  it('turns a bridge that throws synchronously into a rejection', async () => {
    window.__CODEX_BRIDGE__ = {
      invoke: () => {
        throw 'transport down';
      },
      listen: () => () => {},
    };
    await expect(call('read_codex_config')).rejects.toBe('transport down');
  });
});

describe('api call table', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown> | undefined]>([
    ['getSystemStatus', () => api.getSystemStatus(), 'get_system_status', undefined],
    ['getProviderDefinitions', () => api.getProviderDefinitions(), 'get_provider_definitions', undefined],
    ['readCodexConfig', () => api.readCodexConfig(), 'read_codex_config', undefined],
    ['getInstallPackages', () => api.getInstallPackages(), 'get_install_packages', undefined],
    ['getInstallSession', () => api.getInstallSession(), 'get_install_session', undefined],
    ['downloadInstallPackages', () => api.downloadInstallPackages(['a', 'b']), 'download_install_packages', { packageIds: ['a', 'b'] }],
    ['cancelInstallDownload', () => api.cancelInstallDownload(), 'cancel_install_download', undefined],
    ['readInstallLog', () => api.readInstallLog(), 'read_install_log', undefined],
    ['openInstallLog', () => api.openInstallLog(), 'open_install_log', undefined],
    ['openInstallDir', () => api.openInstallDir(), 'open_install_dir', undefined],
    ['writeDeepSeekConfig', () => api.writeDeepSeekConfig(' sk-key '), 'write_deepseek_config', { apiKey: ' sk-key ' }],
    ['getNewApiStatus', () => api.getNewApiStatus(), 'get_newapi_status', undefined],
    ['listNewApiModels', () => api.listNewApiModels('sk-token'), 'list_newapi_models', { token: 'sk-token' }],
    ['writeNewApiConfig', () => api.writeNewApiConfig('sk-token', 'gpt'), 'write_newapi_config', { token: 'sk-token', model: 'gpt' }],
    ['restoreBackup', () => api.restoreBackup('backup-1'), 'restore_backup', { backupName: 'backup-1' }],
    ['readEnvProxyConfig', () => api.readEnvProxyConfig(), 'read_env_proxy_config', undefined],
    ['writeEnvProxyConfig', () => api.writeEnvProxyConfig(true, 7890), 'write_env_proxy_config', { enabled: true, port: 7890 }],
    ['openUrl', () => api.openUrl('https://x.example/'), 'open_url', { url: 'https://x.example/' }],
    ['openPath', () => api.openPath('/p/config.toml'), 'open_path', { path: '/p/config.toml' }],
    ['openInstaller', () => api.openInstaller('codex-mac-arm64', '/i/C.dmg'), 'open_installer', { packageId: 'codex-mac-arm64', path: '/i/C.dmg' }],
    ['previewDeepSeekConfig', () => api.previewDeepSeekConfig(' sk-key '), 'preview_deepseek_config', { apiKey: ' sk-key ' }],
    ['previewNewApiConfig', () => api.previewNewApiConfig('sk-token', 'gpt'), 'preview_newapi_config', { token: 'sk-token', model: 'gpt' }],
    ['previewRestoreBackup', () => api.previewRestoreBackup('backup-1'), 'preview_restore_backup', { backupName: 'backup-1' }],
    ['checkCodexConfig', () => api.checkCodexConfig(), 'check_codex_config', undefined],
    ['fixCodexConfig', () => api.fixCodexConfig(['wire-api-chat']), 'fix_codex_config', { ids: ['wire-api-chat'] }],
    ['previewFixCodexConfig', () => api.previewFixCodexConfig(['wire-api-chat']), 'preview_fix_codex_config', { ids: ['wire-api-chat'] }],
    ['describeBackups', () => api.describeBackups(), 'describe_backups', undefined],
    ['testProviderConnection', () => api.testProviderConnection(), 'test_provider_connection', undefined],
    ['getProviderBalance', () => api.getProviderBalance(), 'get_provider_balance', undefined],
  ])('%s sends %s with its argument keys', async (_name, invokeIt, command, args) => {
    const bridge = installFakeBridge({ [command]: () => null });
    await invokeIt();
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    // Calls without arguments send no argument object at all.
    expect(bridge.invoke.mock.calls[0]).toEqual(args === undefined ? [command] : [command, args]);
  });

  it('subscribes to the progress event and ends the subscription', () => {
    const bridge = installFakeBridge({});
    const seen: unknown[] = [];
    const unlisten = api.onDownloadProgress((item) => seen.push(item.packageId));
    bridge.emit('install-download-progress', { packageId: 'codex-mac-arm64', status: 'starting' });
    bridge.emit('install-download-progress', 'not a record');
    unlisten();
    bridge.emit('install-download-progress', { packageId: 'late', status: 'starting' });
    expect(seen).toEqual(['codex-mac-arm64']);
  });
});
