import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import userEvent from '@testing-library/user-event';
import type { StatusKind } from '../api/types';
import { ErrorNotice, IconButton, Notice, StatusIcon, StatusTile } from './shared';

const KINDS: [StatusKind, 'alert' | 'status', string][] = [
  ['ok', 'status', '正常'],
  ['error', 'alert', '出错'],
  ['blocked', 'status', '受阻'],
  ['warning', 'status', '注意'],
  ['loading', 'status', '进行中'],
  ['idle', 'status', '待处理'],
];

describe('Notice', () => {
  it.each(KINDS)('kind %s has role %s and names its state in words', (kind, role, spoken) => {
    render(<Notice kind={kind} title="标题" detail="细节" />);
    const notice = screen.getByRole(role);
    expect(notice).toHaveClass('notice', kind);
    expect(notice).toHaveTextContent('标题');
    expect(notice).toHaveTextContent('细节');
    // The state is carried by the icon's shape and its name, not by colour alone.
    expect(screen.getByRole('img', { name: spoken })).toBeInTheDocument();
  });

  it('leaves the detail paragraph out when there is none', () => {
    render(<Notice kind="ok" title="完成" detail={null} />);
    expect(screen.getByRole('status').querySelector('p')).toBeNull();
  });
});

describe('StatusIcon', () => {
  it('spins only the loading kind', () => {
    render(
      <>
        <StatusIcon kind="loading" />
        <StatusIcon kind="ok" />
      </>,
    );
    expect(screen.getByRole('img', { name: '进行中' })).toHaveClass('spin');
    expect(screen.getByRole('img', { name: '正常' })).not.toHaveClass('spin');
  });
});

describe('StatusTile', () => {
  it('writes the kind beside its own class and omits an empty detail', () => {
    const { container } = render(<StatusTile kind="warning" label="网络" value="部分不可达" detail="" />);
    const tile = container.firstElementChild;
    expect(tile).toHaveClass('status-tile', 'warning');
    expect(tile?.querySelector('.tile-detail')).toBeNull();
  });
});

describe('IconButton', () => {
  it('takes its accessible name and tooltip from the label and is a plain button by default', async () => {
    const onPress = vi.fn();
    render(
      <IconButton label="刷新状态" onPress={onPress}>
        <svg />
      </IconButton>,
    );
    const button = screen.getByRole('button', { name: '刷新状态' });
    expect(button).toHaveAttribute('title', '刷新状态');
    expect(button).toHaveAttribute('type', 'button');
    expect(button).toHaveClass('icon-button');
    await userEvent.click(button);
    expect(onPress).toHaveBeenCalledTimes(1);
  });
});

describe('ErrorNotice', () => {
  it('shows the headline and the next step, and the raw detail only behind 详细信息', async () => {
    const detail = 'HTTP status 503 Service Unavailable from https://api.example/';
    render(<ErrorNotice error={{ code: 'network_error', message: '网络请求没有完成。', detail }} />);
    const alert = screen.getByRole('alert');
    expect(alert).toHaveTextContent('网络请求没有完成。');
    expect(alert).toHaveTextContent('服务暂时不可用（HTTP 503）');
    const disclosure = screen.getByText('详细信息').closest('details');
    expect(disclosure).not.toHaveAttribute('open');
    expect(screen.getByText(detail)).not.toBeVisible();
    await userEvent.setup().click(screen.getByText('详细信息'));
    expect(disclosure).toHaveAttribute('open');
    expect(screen.getByText(detail)).toBeVisible();
  });

  it('has no disclosure without a detail', () => {
    render(<ErrorNotice error={{ code: 'download_running', message: '已有下载任务正在进行，请稍等。' }} />);
    expect(screen.getByRole('alert')).toHaveTextContent('等当前下载结束后再试。');
    expect(screen.queryByText('详细信息')).toBeNull();
  });
});
