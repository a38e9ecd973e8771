import { describe, expect, it, vi } from 'vitest';
import { installBridge, type BridgeHost, type InjectedBridge } from './bridgeCore';
import { EVENTS_PATH, INVOKE_PATH, httpTransport, type HttpHost } from './httpTransport';

/** Stands in for the browser's EventSource; the test opens, fails and feeds it. */
class FakeEventSource extends EventTarget {
  static last: FakeEventSource | undefined;
  onmessage: ((message: MessageEvent<string>) => void) | null = null;
  constructor(readonly url: string) {
    super();
    FakeEventSource.last = this;
  }
  send(data: string) {
    this.onmessage?.(new MessageEvent('message', { data }));
  }
}

function httpHost(respond: (init: RequestInit) => Response | Promise<Response>) {
  const fetch = vi.fn((_url: string, init: RequestInit) => Promise.resolve(respond(init)));
  const host: BridgeHost & HttpHost = {
    EventSource: FakeEventSource as unknown as HttpHost['EventSource'],
    fetch,
    setTimeout: vi.fn(),
  };
  installBridge(host, httpTransport(host));
  const events = FakeEventSource.last!;
  return { fetch, events, bridge: host.__CODEX_BRIDGE__ as InjectedBridge };
}

const json = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });

describe('HTTP bridge', () => {
  it('subscribes to the event stream and holds calls until it has opened', async () => {
    const { fetch, events, bridge } = httpHost(() => json({ ok: true, value: 'answer' }));
    expect(events.url).toBe(EVENTS_PATH);
    const answer = bridge.invoke('get_provider_definitions');
    await Promise.resolve();
    expect(fetch).not.toHaveBeenCalled();
    events.dispatchEvent(new Event('open'));
    await expect(answer).resolves.toBe('answer');
    expect(fetch.mock.calls).toEqual([
      [
        INVOKE_PATH,
        {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: '{"command":"get_provider_definitions","args":{}}',
        },
      ],
    ]);
  });

  it('sends calls anyway once the stream has failed', async () => {
    const { events, bridge } = httpHost(() => json({ ok: true, value: 1 }));
    events.dispatchEvent(new Event('error'));
    await expect(bridge.invoke('read_install_log')).resolves.toBe(1);
  });

  it.each<[string, () => Response | Promise<Response>, unknown]>([
    ['a rejection reply', () => json({ ok: false, value: { code: 'x', message: 'm', detail: null } }), { code: 'x', message: 'm', detail: null }],
    ['an HTTP error status', () => new Response('calls must be application/json', { status: 415 }), 'bridge: HTTP 415'],
    ['a failed request', () => Promise.reject(new TypeError('Failed to fetch')), 'bridge: Failed to fetch'],
  ])('rejects on %s', async (_name, respond, rejection) => {
    const { events, bridge } = httpHost(respond);
    events.dispatchEvent(new Event('open'));
    await expect(bridge.invoke('write_env_proxy_config', { enabled: true, port: 7890 })).rejects.toEqual(rejection);
  });

  it('delivers stream messages that name an event and skips the rest', () => {
    const { events, bridge } = httpHost(() => json(null));
    const seen: unknown[] = [];
    bridge.listen('install-download-progress', (payload) => seen.push(payload));
    events.send('{"event":"install-download-progress","payload":{"packageId":"a"}}');
    events.send('not json');
    events.send('{"payload":"no event name"}');
    events.send('null');
    events.send('{"event":"install-download-progress"}');
    expect(seen).toEqual([{ packageId: 'a' }, undefined]);
  });
});
