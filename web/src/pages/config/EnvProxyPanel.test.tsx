import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { EnvProxyPanel } from './EnvProxyPanel';
import { installFakeBridge } from '../../test/fakeBridge';
import { envProxyState } from '../../test/fixtures';

const enabled = envProxyState({
  enabled: true,
  message: '已永久设置环境代理端口 7890。',
  variables: [{ name: 'HTTPS_PROXY', value: 'http://127.0.0.1:7890', present: true }],
});
const nothingListens = '端口 7890 上没有代理在运行';

describe('the proxy panel looks at its port', () => {
  it('warns beside the state when nothing listens there, and still lets the user write', async () => {
    const bridge = installFakeBridge({
      check_env_proxy_port: () => ({ port: 7890, listening: false, warning: nothingListens }),
    });
    render(<EnvProxyPanel envProxy={enabled} onEnvProxy={vi.fn()} />);
    const warning = await screen.findByText(nothingListens);
    expect(warning.closest('.notice')).toHaveClass('warning');
    expect(bridge.callsOf('check_env_proxy_port')).toEqual([{ port: 7890 }]);
    expect(screen.getByRole('button', { name: '永久设置 7890 环境代理' })).toBeEnabled();
    expect(screen.getByRole('button', { name: '移除环境代理' })).toBeEnabled();
  });

  it('says nothing when a proxy answers, and does not look without a proxy', async () => {
    const bridge = installFakeBridge({
      check_env_proxy_port: () => ({ port: 7890, listening: true, warning: null }),
    });
    const { rerender } = render(<EnvProxyPanel envProxy={enabled} onEnvProxy={vi.fn()} />);
    await act(async () => {});
    expect(screen.queryByText(nothingListens)).toBeNull();
    expect(bridge.callsOf('check_env_proxy_port')).toHaveLength(1);

    rerender(<EnvProxyPanel envProxy={envProxyState()} onEnvProxy={vi.fn()} />);
    await act(async () => {});
    expect(bridge.callsOf('check_env_proxy_port')).toHaveLength(1);
  });
});
