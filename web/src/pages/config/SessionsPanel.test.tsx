import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SessionsPanel } from './SessionsPanel';
import { sessionLineRows } from './derive';
import { deferred, installFakeBridge } from '../../test/fakeBridge';
import { configState } from '../../test/fixtures';
import type { SessionOverview, SessionSummary } from '../../api/types';

const summary = (overrides: Partial<SessionSummary> = {}): SessionSummary => ({
  id: '019b2c3d-0000-7000-8000-0123456789ab',
  provider: 'deepseek',
  startedAt: '2026-12-01T10:00:00Z',
  firstMessage: '修一下构建脚本',
  model: 'deepseek-v4-flash',
  resumeCommand:
    'codex resume 019b2c3d-0000-7000-8000-0123456789ab -c model_provider="deepseek" -c model="deepseek-v4-flash"',
  ...overrides,
});

const overview = (overrides: Partial<SessionOverview> = {}): SessionOverview => ({
  currentProvider: 'newapi',
  sessions: [
    { provider: 'newapi', count: 2, newest: '2026-12-02T10:00:00Z' },
    { provider: 'deepseek', count: 12, newest: '2026-12-01T10:00:00Z' },
    { provider: null, count: 1, newest: '2026-11-01T10:00:00Z' },
  ],
  complete: true,
  others: [summary()],
  ...overrides,
});

const panel = () => screen.getByRole('region', { name: '会话' });

describe('session line rows', () => {
  it.each([
    [true, ['NewAPI 中转|current|2 个会话', 'DeepSeek 官方||12 个会话', 'openai||1 个会话']],
    [false, ['NewAPI 中转|current|至少 2 个会话', 'DeepSeek 官方||至少 12 个会话', 'openai||至少 1 个会话']],
  ])('complete %s', (complete, rows) => {
    expect(
      sessionLineRows(overview({ complete })).map((row) => `${row.name}|${row.current ? 'current' : ''}|${row.count}`),
    ).toEqual(rows);
  });

  it('takes a line that names no provider as openai, the current one without model_provider', () => {
    const rows = sessionLineRows(overview({ currentProvider: null }));
    expect(rows.map((row) => row.current)).toEqual([false, false, true]);
    expect(new Set(rows.map((row) => row.key)).size).toBe(rows.length);
  });
});

describe('sessions panel', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('shows each line’s count, the current first, and the other lines’ latest sessions', async () => {
    installFakeBridge({ list_codex_sessions: () => overview() });
    render(<SessionsPanel config={configState()} />);
    const counts = await within(panel()).findByRole('list', { name: '各线路的会话数' });
    const rows = within(counts).getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual([
      'NewAPI 中转当前线路2 个会话',
      'DeepSeek 官方12 个会话',
      'openai1 个会话',
    ]);
    const others = within(panel()).getByRole('list', { name: '其他线路的最近会话' });
    const item = within(others).getByRole('listitem');
    expect(item).toHaveTextContent('修一下构建脚本');
    expect(item).toHaveTextContent('DeepSeek 官方');
    expect(item).toHaveTextContent(summary().resumeCommand);
  });

  it('says "至少" only when a bound cut the count', async () => {
    installFakeBridge({ list_codex_sessions: () => overview({ complete: false, others: [] }) });
    render(<SessionsPanel config={configState()} />);
    expect(await within(panel()).findByText('至少 12 个会话')).toBeInTheDocument();
    expect(within(panel()).queryByRole('list', { name: '其他线路的最近会话' })).toBeNull();
  });

  it('is calm without sessions', async () => {
    installFakeBridge({ list_codex_sessions: () => overview({ sessions: [], others: [] }) });
    render(<SessionsPanel config={null} />);
    expect(await within(panel()).findByText('还没有 Codex 会话。')).toBeInTheDocument();
    expect(within(panel()).queryByRole('list')).toBeNull();
  });

  it('copies the continue command and says so', async () => {
    const user = userEvent.setup();
    const writeText = vi.spyOn(navigator.clipboard, 'writeText').mockResolvedValue(undefined);
    installFakeBridge({ list_codex_sessions: () => overview() });
    render(<SessionsPanel config={configState()} />);
    await user.click(await screen.findByRole('button', { name: /^复制 .* 的继续命令$/ }));
    expect(writeText).toHaveBeenCalledWith(summary().resumeCommand);
    expect(await screen.findByRole('button', { name: /^已复制：/ })).toHaveTextContent('已复制');
  });

  it('reads the sessions again for every new configuration state, showing the latest answer', async () => {
    const first = deferred<SessionOverview>();
    const bridge = installFakeBridge({ list_codex_sessions: () => first.promise });
    const { rerender } = render(<SessionsPanel config={configState()} />);
    expect(within(panel()).getByText('正在读取 Codex 会话')).toBeInTheDocument();
    bridge.on('list_codex_sessions', () => overview({ others: [] }));
    rerender(<SessionsPanel config={configState({ currentProvider: 'newapi' })} />);
    await waitFor(() => expect(bridge.callsOf('list_codex_sessions')).toHaveLength(2));
    expect(await within(panel()).findByText('2 个会话')).toBeInTheDocument();
    // The answer to the older request comes late and is dropped.
    await act(async () => first.resolve(overview({ sessions: [], others: [] })));
    expect(within(panel()).getByText('2 个会话')).toBeInTheDocument();
  });

  it('says quietly when the sessions cannot be read', async () => {
    installFakeBridge({
      list_codex_sessions: () => {
        throw { code: 'home_dir_missing', message: '找不到用户主目录。', detail: null };
      },
    });
    render(<SessionsPanel config={configState()} />);
    expect(await within(panel()).findByText('暂时无法读取 Codex 会话。')).toBeInTheDocument();
  });
});
