import { afterEach, describe, expect, it, vi } from 'vitest';
import { startPage } from './pageStart';
import { deferred, installFakeBridge, refreshAnswers } from '../test/fakeBridge';
import { startWithSlowSystemStatus } from '../test/slowPageStart';
import { progress, systemStatus } from '../test/fixtures';

const EVENT = 'install-download-progress';
const REFRESH_COMMANDS = Object.keys(refreshAnswers()).sort();

afterEach(() => {
  vi.useRealTimers();
});

describe('startPage', () => {
  it('starts the eight refresh calls at once and keeps answers that come within the wait', async () => {
    const bridge = installFakeBridge();
    const start = await startPage(50);
    expect(bridge.invoke.mock.calls.map(([command]) => command).sort()).toEqual(REFRESH_COMMANDS);
    expect(start.pending).toBeNull();
    expect(start.answers?.system).toEqual(systemStatus());
    expect(start.answers?.packages.map((p) => p.id)).toEqual(['codex-mac-arm64', 'flclash-mac-arm64']);
  });

  it('ends the wait without answers when they are slow, and leaves the refresh running', async () => {
    const bridge = installFakeBridge();
    const { start, slow } = await startWithSlowSystemStatus(bridge);
    expect(start.answers).toBeNull();
    expect(start.pending).not.toBeNull();
    slow.resolve(systemStatus());
    await expect(start.pending).resolves.toMatchObject({ system: systemStatus() });
    expect(bridge.invoke).toHaveBeenCalledTimes(8);
  });

  it('hands a failed refresh over as pending, to be reported by the page', async () => {
    const bridge = installFakeBridge();
    bridge.on('read_codex_config', () => {
      throw { code: 'config_unreadable', message: '无法读取配置。' };
    });
    const start = await startPage(50);
    expect(start.answers).toBeNull();
    await expect(start.pending).rejects.toMatchObject({ code: 'config_unreadable' });
  });

  it.each([
    {
      case: 'answers within the wait: records before them are superseded by their session',
      slow: false,
      handedOver: ['after'],
    },
    { case: 'answers still on their way: every record is handed over', slow: true, handedOver: ['before', 'after'] },
  ])('gathers progress records from its start until they are taken ($case)', async ({ slow, handedOver }) => {
    vi.useFakeTimers();
    const bridge = installFakeBridge();
    const session = deferred<unknown>();
    bridge.on('get_install_session', () => session.promise);
    const starting = startPage(100);
    bridge.emit(EVENT, progress({ message: 'before' }));
    if (!slow) session.resolve(refreshAnswers().get_install_session!(undefined));
    await vi.advanceTimersByTimeAsync(100);
    const start = await starting;
    bridge.emit(EVENT, progress({ message: 'after' }));

    expect(start.takeProgress().map((p) => p.message)).toEqual(handedOver);
    // Taking ends the gathering: the model's own subscription takes over.
    expect(bridge.listenerCount(EVENT)).toBe(0);
    bridge.emit(EVENT, progress({ message: 'later' }));
    expect(start.takeProgress()).toEqual([]);
  });
});
