// The page's own types. Every answer's shape comes from the backend's
// command table, generated into contract.gen.ts; this file adds what the
// page alone knows.

export type * from './contract.gen';

export type StatusKind = 'ok' | 'error' | 'blocked' | 'warning' | 'loading' | 'idle';

/** Every failure the page shows, after normalisation by `getErrorMessage`. */
export interface ErrorValue {
  code: string;
  message: string;
  detail?: string;
}

/** The object the desktop shell (or the developer tool's server) injects. */
export interface CodexBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __CODEX_BRIDGE__?: CodexBridge;
  }
}
