import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { ProviderCheck } from './ProviderCheck';
import { installFakeBridge } from '../../test/fakeBridge';
import { configState, connectionTest, providerBalance } from '../../test/fixtures';
import type { CodexRunResult } from '../../api/types';

const active = configState({ currentProvider: 'deepseek', currentModel: 'deepseek-v4-flash', status: '已配置' });
const viaEnvFile = '经由代理 127.0.0.1:7890（来自 ~/.codex/.env）';
const deadProxy = {
  code: 'proxy_unreachable',
  message: '代理 127.0.0.1:7890 没有响应：请打开代理软件，或移除环境代理。',
};

const codexRun = (overrides: Partial<CodexRunResult> = {}): CodexRunResult => ({
  ok: false,
  provider: 'deepseek',
  model: 'deepseek-v4-flash',
  baseUrl: 'https://api.deepseek.example/',
  codexPath: '/usr/bin/codex',
  answer: null,
  totalMs: 900,
  diagnosis: deadProxy,
  detail: 'Reconnecting... waiting for network',
  route: viaEnvFile,
  ...overrides,
});

describe('the path a request to the line took', () => {
  it('is shown beside the connection test, the Codex run and the balance', async () => {
    installFakeBridge({
      test_provider_connection: () => connectionTest({ ok: false, status: null, firstEventMs: null, diagnosis: deadProxy, route: viaEnvFile }),
      run_codex_live_test: () => codexRun(),
      get_provider_balance: () => providerBalance({ route: '经由代理 127.0.0.1:3128（来自环境变量）' }),
    });
    render(<ProviderCheck config={active} codexInstalled />);
    expect(await screen.findByText('经由代理 127.0.0.1:3128（来自环境变量）')).toBeInTheDocument();

    await userEvent.setup().click(screen.getByRole('button', { name: '测试连接' }));
    const test = document.querySelector('.connection-result') as HTMLElement;
    const notice = await within(test).findByRole('status');
    expect(notice).toHaveClass('warning');
    expect(notice).toHaveTextContent(deadProxy.message);
    expect(within(test).getByText(viaEnvFile)).toHaveClass('connection-route');

    await userEvent.setup().click(screen.getByRole('button', { name: '用 Codex 实测' }));
    const run = document.querySelector('.codex-run-result') as HTMLElement;
    expect(await within(run).findByRole('status')).toHaveTextContent(deadProxy.message);
    expect(within(run).getByText(viaEnvFile)).toBeInTheDocument();
  });

  it('says 直连 for a direct request', async () => {
    installFakeBridge({ test_provider_connection: () => connectionTest(), get_provider_balance: () => providerBalance() });
    render(<ProviderCheck config={active} />);
    await act(async () => {});
    await userEvent.setup().click(screen.getByRole('button', { name: '测试连接' }));
    const test = document.querySelector('.connection-result') as HTMLElement;
    expect(await within(test).findByText('直连')).toBeInTheDocument();
  });
});
