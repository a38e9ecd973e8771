import { describe, expect, it, vi } from 'vitest';
import { installBridge, PREFETCH_LIFETIME_MS, type BridgeHost, type InjectedBridge } from './bridgeCore';
import { webKitTransport, MESSAGE_HANDLER_NAME } from './webkitTransport';
import type { WebKitHost } from './webkitHost';

type Host = BridgeHost & WebKitHost;

/** A web view's window with the shell's channel; `answer` plays the shell. */
function desktopHost(answer: (text: string) => Promise<unknown> | unknown) {
  const postMessage = vi.fn((message: unknown) => {
    try {
      return Promise.resolve(answer(message as string));
    } catch (error) {
      return Promise.reject(error);
    }
  });
  const host: Host = {
    webkit: { messageHandlers: { [MESSAGE_HANDLER_NAME]: { postMessage } } },
    setTimeout: vi.fn(),
  };
  installBridge(host, webKitTransport(host));
  return { host, postMessage, bridge: host.__CODEX_BRIDGE__ as InjectedBridge };
}

// The shell's reply text, made before any test replaces JSON.
function reply(value: unknown) {
  const text = JSON.stringify(value);
  return () => text;
}

describe('desktop bridge: invoke', () => {
  it('sends the call as JSON text, command first, with {} for missing arguments', async () => {
    const { bridge, postMessage } = desktopHost(reply({ ok: true, value: null }));
    await bridge.invoke('get_system_status');
    await bridge.invoke('open_url', { url: 'https://x.example/' });
    expect(postMessage.mock.calls).toEqual([
      ['{"command":"get_system_status","args":{}}'],
      ['{"command":"open_url","args":{"url":"https://x.example/"}}'],
    ]);
  });

  it('resolves with the answer, keeping the order of its fields', async () => {
    const { bridge } = desktopHost(() => '{"ok":true,"value":{"zeta":1,"alpha":2}}');
    const answer = await bridge.invoke('read_codex_config');
    expect(Object.keys(answer as object)).toEqual(['zeta', 'alpha']);
  });

  const uiError = { code: 'backup_not_found', message: '找不到备份。', detail: null };
  it.each<[string, (text: string) => unknown, unknown]>([
    ['a UiError rejection', reply({ ok: false, value: uiError }), uiError],
    ['a bridge fault text', reply({ ok: false, value: 'bridge: the call is not JSON' }), 'bridge: the call is not JSON'],
    ['a reply without a value', reply({ ok: false }), 'bridge: empty reply'],
    ['a null reply', reply(null), 'bridge: empty reply'],
    ['ok that is not true', reply({ ok: 'yes', value: 1 }), 1],
    ['a channel that rejects with an Error', () => Promise.reject(new Error('view gone')), 'bridge: view gone'],
    ['a channel that rejects with a text', () => Promise.reject('closed'), 'bridge: closed'],
    ['a channel that throws', () => {
      throw new Error('no channel');
    }, 'bridge: no channel'],
  ])('rejects on %s', async (_name, answer, rejection) => {
    const { bridge } = desktopHost(answer);
    await expect(bridge.invoke('restore_backup', { backupName: 'b' })).rejects.toEqual(rejection);
  });

  it('rejects a reply that is not JSON as a bridge fault', async () => {
    const { bridge } = desktopHost(() => 'not json');
    await expect(bridge.invoke('read_install_log')).rejects.toMatch(/^bridge: /);
  });

  it('rejects a command name that is not a string without sending anything', async () => {
    const { bridge, postMessage } = desktopHost(reply({ ok: true, value: null }));
    await expect((bridge.invoke as (command: unknown) => Promise<unknown>)(42)).rejects.toBe(
      'bridge: the command name must be a string',
    );
    expect(postMessage).not.toHaveBeenCalled();
  });

  it('keeps the channel and JSON it found at document start', async () => {
    const { host, bridge, postMessage } = desktopHost(reply({ ok: true, value: 'kept' }));
    const stringify = vi.spyOn(JSON, 'stringify').mockReturnValue('"replaced"');
    host.webkit = undefined;
    await expect(bridge.invoke('get_install_session')).resolves.toBe('kept');
    expect(stringify).not.toHaveBeenCalled();
    expect(postMessage).toHaveBeenCalledTimes(1);
  });
});

describe('desktop bridge: listen and delivery', () => {
  it('delivers each event to its listeners until they unlisten', () => {
    const { bridge } = desktopHost(reply(null));
    const seen: unknown[] = [];
    const first = bridge.listen('install-download-progress', (p) => seen.push(['first', p]));
    bridge.listen('install-download-progress', (p) => seen.push(['second', p]));
    bridge.listen('other', (p) => seen.push(['other', p]));
    bridge.__deliver('install-download-progress', 1);
    first();
    first();
    bridge.__deliver('install-download-progress', 2);
    bridge.__deliver('nobody-listens', 3);
    expect(seen).toEqual([['first', 1], ['second', 1], ['second', 2]]);
  });

  it('calls a handler listened twice twice, and unlistens one subscription at a time', () => {
    const { bridge } = desktopHost(reply(null));
    const handler = vi.fn();
    const once = bridge.listen('e', handler);
    bridge.listen('e', handler);
    bridge.__deliver('e', 'a');
    once();
    bridge.__deliver('e', 'b');
    expect(handler.mock.calls).toEqual([['a'], ['a'], ['b']]);
  });

  it('names events as text', () => {
    const { bridge } = desktopHost(reply(null));
    const handler = vi.fn();
    (bridge.listen as (event: unknown, handler: (p: unknown) => void) => () => void)(7, handler);
    bridge.__deliver('7', 'x');
    expect(handler).toHaveBeenCalledWith('x');
  });

  it('keeps delivering past a failing listener and rethrows its error later', () => {
    const { host, bridge } = desktopHost(reply(null));
    const failure = new Error('listener broke');
    const after = vi.fn();
    bridge.listen('e', () => {
      throw failure;
    });
    bridge.listen('e', after);
    bridge.__deliver('e', 'x');
    expect(after).toHaveBeenCalledWith('x');
    const [[later]] = vi.mocked(host.setTimeout).mock.calls as [[() => void]];
    expect(later).toThrow(failure);
  });

  it('refuses a handler that is not a function', () => {
    const { bridge } = desktopHost(reply(null));
    expect(() => (bridge.listen as (event: string, handler: unknown) => unknown)('e', 'nope')).toThrow(
      new TypeError('listen: handler must be a function'),
    );
  });
});

describe('desktop bridge: definition', () => {
  it('is defined once, hidden, and cannot be replaced or changed', () => {
    const { host, bridge } = desktopHost(reply(null));
    expect(Object.keys(host)).not.toContain('__CODEX_BRIDGE__');
    expect(Object.getOwnPropertyDescriptor(host, '__CODEX_BRIDGE__')).toMatchObject({
      writable: false,
      configurable: false,
    });
    expect(Object.isFrozen(bridge)).toBe(true);
    expect(Object.keys(bridge)).toEqual(['invoke', 'listen']);
    expect(() => {
      (host as { __CODEX_BRIDGE__?: unknown }).__CODEX_BRIDGE__ = {};
    }).toThrow(TypeError);
  });

  it('leaves a bridge that is already there alone and opens no transport', () => {
    const existing = { invoke: vi.fn(), listen: vi.fn() };
    const host: Host = { __CODEX_BRIDGE__: existing, setTimeout: vi.fn() };
    const open = vi.fn();
    installBridge(host, open);
    expect(host.__CODEX_BRIDGE__).toBe(existing);
    expect(open).not.toHaveBeenCalled();
  });

  it('defines nothing when the shell has no channel', () => {
    const host: Host = { webkit: { messageHandlers: {} }, setTimeout: vi.fn() };
    expect(() => installBridge(host, webKitTransport(host))).toThrow(TypeError);
    expect(host.__CODEX_BRIDGE__).toBeUndefined();
  });
});

describe('desktop bridge: calls started at document start', () => {
  const uiError = { code: 'config_unreadable', message: '无法读取配置。', detail: null };

  /** A shell that answers each call with its command name, or a UiError for `failing`. */
  function prefetchingHost(failing = '') {
    const { host, bridge, postMessage } = desktopHost((text) => {
      const { command } = JSON.parse(text) as { command: string };
      return JSON.stringify(command === failing ? { ok: false, value: uiError } : { ok: true, value: command });
    });
    return { host, bridge, postMessage };
  }

  it('sends them at once, then hands each to the first call of its command without arguments', async () => {
    const { bridge, postMessage } = prefetchingHost();
    bridge.__prefetch(['get_system_status', 'read_codex_config', 'get_system_status', 7]);
    expect(postMessage.mock.calls).toEqual([
      ['{"command":"get_system_status","args":{}}'],
      ['{"command":"read_codex_config","args":{}}'],
    ]);

    await expect(bridge.invoke('read_codex_config')).resolves.toBe('read_codex_config');
    await expect(bridge.invoke('get_system_status')).resolves.toBe('get_system_status');
    expect(postMessage).toHaveBeenCalledTimes(2);
    // Taken once: the next call of the command goes out anew.
    await bridge.invoke('get_system_status');
    expect(postMessage).toHaveBeenCalledTimes(3);
  });

  it('never answers a call with arguments from one started without', async () => {
    const { bridge, postMessage } = prefetchingHost();
    bridge.__prefetch(['list_codex_sessions']);
    await bridge.invoke('list_codex_sessions', { all: true });
    expect(postMessage).toHaveBeenLastCalledWith('{"command":"list_codex_sessions","args":{"all":true}}');
    expect(postMessage).toHaveBeenCalledTimes(2);
    await bridge.invoke('list_codex_sessions');
    expect(postMessage).toHaveBeenCalledTimes(2);
  });

  it("keeps a failure for the page's call, unreported until then", async () => {
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    try {
      const { bridge } = prefetchingHost('read_codex_config');
      bridge.__prefetch(['read_codex_config']);
      await new Promise((resolve) => setTimeout(resolve, 0));
      await expect(bridge.invoke('read_codex_config')).rejects.toEqual(uiError);
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off('unhandledRejection', unhandled);
    }
  });

  it('drops what the page has not taken after its lifetime', async () => {
    const { host, bridge, postMessage } = prefetchingHost();
    bridge.__prefetch(['read_install_log']);
    const timer = vi.mocked(host.setTimeout).mock.calls.at(-1);
    expect(timer?.[1]).toBe(PREFETCH_LIFETIME_MS);
    timer?.[0]();
    await bridge.invoke('read_install_log');
    expect(postMessage).toHaveBeenCalledTimes(2);
  });

  it('is hidden and ignores anything but a list of names', () => {
    const { bridge, postMessage } = prefetchingHost();
    expect(Object.keys(bridge)).toEqual(['invoke', 'listen']);
    bridge.__prefetch('get_system_status');
    bridge.__prefetch(null);
    expect(postMessage).not.toHaveBeenCalled();
  });
});
