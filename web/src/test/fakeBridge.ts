import { vi } from 'vitest';
import {
  configState,
  codexPackage,
  envProxyState,
  flclashPackage,
  installLog,
  newApiStatus,
  providers,
  session,
  systemStatus,
} from './fixtures';

export type Handler = (args: Record<string, unknown> | undefined) => unknown;

/** Answers of the eight refresh commands for a machine without Codex. */
export function refreshAnswers(): Record<string, Handler> {
  return {
    get_system_status: () => systemStatus(),
    get_provider_definitions: () => providers(),
    read_codex_config: () => configState(),
    get_install_packages: () => [codexPackage(), flclashPackage()],
    get_newapi_status: () => newApiStatus(),
    read_env_proxy_config: () => envProxyState(),
    get_install_session: () => session(),
    read_install_log: () => installLog(),
  };
}

/**
 * Installs a stand-in for the shell's bridge. Each command is answered by its
 * handler (a thrown value becomes the rejection); unknown commands reject with
 * a plain string, as the shell does.
 */
export function installFakeBridge(initial: Record<string, Handler> = refreshAnswers()) {
  const handlers: Record<string, Handler> = { ...initial };
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const invoke = vi.fn(async (command: string, args?: Record<string, unknown>) => {
    const handler = handlers[command];
    if (!handler) throw `unknown command: ${command}`;
    return handler(args);
  });
  window.__CODEX_BRIDGE__ = {
    invoke,
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
  };
  return {
    invoke,
    handlers,
    /** Replaces (or adds) the answer of one command. */
    on(command: string, handler: Handler) {
      handlers[command] = handler;
    },
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    listenerCount(event: string) {
      return listeners.get(event)?.size ?? 0;
    },
    callsOf(command: string) {
      return invoke.mock.calls.filter(([name]) => name === command).map(([, args]) => args);
    },
  };
}

export type FakeBridge = ReturnType<typeof installFakeBridge>;

/** A promise whose settling the test controls. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
