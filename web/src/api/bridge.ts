import { apiMethods, type Api, type Events } from './contract.gen';
import type { CodexBridge, ErrorValue } from './types';

export const DESKTOP_RUNTIME_REQUIRED: ErrorValue = {
  code: 'desktop_runtime_required',
  message: '请通过桌面运行方式打开应用，浏览器预览只能查看界面。',
};

export const UNKNOWN_ERROR_MESSAGE = '操作没有完成，请稍后重试。';

export const DOWNLOAD_PROGRESS_EVENT = 'install-download-progress' satisfies keyof Events;
export const CONNECTION_PROGRESS_EVENT = 'provider-test-progress' satisfies keyof Events;

function bridge(): CodexBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__CODEX_BRIDGE__;
}

/**
 * Invokes one backend command. Outside the desktop shell there is no bridge,
 * and every call fails at once without sending anything.
 */
export function call<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  const b = bridge();
  if (!b) {
    return Promise.reject({ ...DESKTOP_RUNTIME_REQUIRED, detail: null });
  }
  try {
    const answer = args === undefined ? b.invoke(command) : b.invoke(command, args);
    return Promise.resolve(answer) as Promise<T>;
  } catch (fault) {
    return Promise.reject(fault);
  }
}

/** Normalises any rejection into the page's error value. */
export function getErrorMessage(error: unknown): ErrorValue {
  if (typeof error === 'object' && error !== null && 'message' in error) {
    const { code, message, detail } = error as { code?: unknown; message: unknown; detail?: unknown };
    const value: ErrorValue = {
      code: code === undefined || code === null ? 'unknown' : String(code),
      message: String(message),
    };
    if (typeof detail === 'string') value.detail = detail;
    return value;
  }
  return { code: 'unknown', message: UNKNOWN_ERROR_MESSAGE };
}

/**
 * One method per backend command, from the contract: its arguments in order,
 * sent under their keys; a command without arguments is invoked without any.
 */
function commandMethods(): Api {
  const methods: Record<string, (...params: unknown[]) => Promise<unknown>> = {};
  for (const [method, [command, keys]] of Object.entries(apiMethods)) {
    methods[method] =
      keys.length === 0
        ? () => call(command)
        : (...params) => call(command, Object.fromEntries(keys.map((key, i) => [key, params[i]])));
  }
  return methods as unknown as Api;
}

export const api = {
  ...commandMethods(),
  /** The stage a running live test has reached ("connected": the service answered, no text yet). */
  onConnectionProgress: (handler: (stage: string) => void): (() => void) => {
    const b = bridge();
    if (!b) return () => {};
    return b.listen(CONNECTION_PROGRESS_EVENT, (payload) => {
      const stage = (payload as Partial<Events['provider-test-progress']> | null)?.stage;
      if (typeof stage === 'string') handler(stage);
    });
  },
  onDownloadProgress: (handler: (item: Events['install-download-progress']) => void): (() => void) => {
    const b = bridge();
    if (!b) return () => {};
    return b.listen(DOWNLOAD_PROGRESS_EVENT, (payload) => {
      if (isDownloadProgress(payload)) handler(payload);
    });
  },
};

// A record is taken as it comes once it names a package and a status; the
// backend sends only the statuses of `DownloadStatus`.
function isDownloadProgress(payload: unknown): payload is Events['install-download-progress'] {
  return (
    typeof payload === 'object' &&
    payload !== null &&
    typeof (payload as { packageId?: unknown }).packageId === 'string' &&
    typeof (payload as { status?: unknown }).status === 'string'
  );
}

/** Opens something through the backend; neither answer nor failure is shown. */
export function fireAndForget(opening: Promise<unknown>): void {
  opening.catch(() => {});
}
