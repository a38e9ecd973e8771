// The bridge object the hosts define before any page script runs,
// `window.__CODEX_BRIDGE__`, with what both transports share: the listener
// registry, settling replies and turning transport failures into the page's
// plain-string rejections. A transport only carries calls and events.
import type { CodexBridge } from '../api/types';

/** Hands one event to the page's listeners. */
export type Deliver = (event: string, payload: unknown) => void;

/** Sends one call; settles with the host's reply `{ok, value}`. */
export type Send = (command: string, args: unknown) => Promise<unknown>;

/** Opens a transport once, when the bridge is defined. */
export type OpenTransport = (deliver: Deliver) => Send;

/**
 * The object as defined: `__deliver` is what the desktop shell's event script
 * calls; `__prefetch` is what the shell's start-up script calls with the
 * commands (without arguments) the page asks for first, so that they go out
 * while the page's own script still loads.
 */
export interface InjectedBridge extends CodexBridge {
  readonly __deliver: Deliver;
  readonly __prefetch: (commands: unknown) => void;
}

export interface BridgeHost {
  __CODEX_BRIDGE__?: CodexBridge;
  setTimeout(handler: () => void, delay?: number): unknown;
}

/**
 * How long a call the shell started at document start (`__prefetch`) waits
 * for the page to take it; after that the page's call goes out anew.
 */
export const PREFETCH_LIFETIME_MS = 10_000;

function transportFault(error: unknown): Promise<never> {
  const message = (error as { message?: unknown } | null | undefined)?.message;
  return Promise.reject('bridge: ' + String(error && message ? message : error));
}

// {ok: true, value} resolves with the value; anything else rejects with its
// value (a UiError or a bridge fault text).
function settle(reply: unknown): unknown {
  const { ok, value } = (reply ?? {}) as { ok?: unknown; value?: unknown };
  if (reply && ok === true) return value;
  return Promise.reject(reply && 'value' in (reply as object) ? value : 'bridge: empty reply');
}

/** Builds the frozen bridge object over one transport. */
export function createBridge(host: BridgeHost, openTransport: OpenTransport): InjectedBridge {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const deliver: Deliver = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of Array.from(handlers)) {
      try {
        handler(payload);
      } catch (error) {
        // One failing listener neither stops the others nor goes unseen.
        host.setTimeout(() => {
          throw error;
        });
      }
    }
  };
  const send = openTransport(deliver);
  const call = (command: string, args: unknown): Promise<unknown> => {
    let sent: Promise<unknown>;
    try {
      sent = send(command, args === undefined ? {} : args);
    } catch (error) {
      return transportFault(error);
    }
    return sent.then(settle, transportFault);
  };
  // Calls started before the page asked, each handed to the first call of
  // its command without arguments.
  const prefetched = new Map<string, Promise<unknown>>();
  const prefetch = (commands: unknown) => {
    if (!Array.isArray(commands)) return;
    for (const command of commands) {
      if (typeof command !== 'string' || prefetched.has(command)) continue;
      const early = call(command, undefined);
      // Held, not yet handled: a failure is the page's to see when it takes it.
      early.catch(() => undefined);
      prefetched.set(command, early);
    }
    host.setTimeout(() => prefetched.clear(), PREFETCH_LIFETIME_MS);
  };
  const bridge = {};
  Object.defineProperties(bridge, {
    invoke: {
      enumerable: true,
      value(command: unknown, args?: unknown): Promise<unknown> {
        if (typeof command !== 'string') {
          return Promise.reject('bridge: the command name must be a string');
        }
        if (args === undefined) {
          const early = prefetched.get(command);
          if (early) {
            prefetched.delete(command);
            return early;
          }
        }
        return call(command, args);
      },
    },
    listen: {
      enumerable: true,
      value(event: unknown, handler: unknown): () => void {
        if (typeof handler !== 'function') throw new TypeError('listen: handler must be a function');
        const name = String(event);
        let handlers = listeners.get(name);
        if (!handlers) {
          handlers = new Set();
          listeners.set(name, handlers);
        }
        // A wrapper per subscription: the same handler listened twice is
        // called twice and unlistened one subscription at a time.
        const entry = (payload: unknown) => {
          (handler as (payload: unknown) => void)(payload);
        };
        handlers.add(entry);
        return () => {
          listeners.get(name)?.delete(entry);
        };
      },
    },
    __deliver: { value: deliver },
    __prefetch: { value: prefetch },
  });
  return Object.freeze(bridge) as InjectedBridge;
}

/**
 * Defines `host.__CODEX_BRIDGE__` once, so that no page script can replace
 * it. A host that already has a bridge keeps it and opens no transport.
 */
export function installBridge(host: BridgeHost, openTransport: OpenTransport): void {
  if (host.__CODEX_BRIDGE__) return;
  Object.defineProperty(host, '__CODEX_BRIDGE__', {
    value: createBridge(host, openTransport),
    enumerable: false,
    configurable: false,
    writable: false,
  });
}
