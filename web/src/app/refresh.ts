import { api } from '../api/bridge';
import type { RefreshAnswers } from './appState';

/**
 * Resolves when every promise has settled. Rejects with the first rejection
 * to arrive (in time, not in list order) if any of them failed.
 */
async function allOrFirstRejection<T extends readonly unknown[]>(
  promises: { [K in keyof T]: Promise<T[K]> },
): Promise<T> {
  let failed = false;
  let firstRejection: unknown;
  const watched = promises.map((p) =>
    p.catch((reason: unknown) => {
      if (!failed) {
        failed = true;
        firstRejection = reason;
      }
      throw reason;
    }),
  );
  const settled = await Promise.allSettled(watched);
  if (failed) throw firstRejection;
  return settled.map((s) => (s as PromiseFulfilledResult<unknown>).value) as unknown as T;
}

/** The eight refresh calls, started at once; applied only when all succeed. */
export async function readEverything(): Promise<RefreshAnswers> {
  const [system, providers, config, packages, newApiStatus, envProxy, session, log] = await allOrFirstRejection([
    api.getSystemStatus(),
    api.getProviderDefinitions(),
    api.readCodexConfig(),
    api.getInstallPackages(),
    api.getNewApiStatus(),
    api.readEnvProxyConfig(),
    api.getInstallSession(),
    api.readInstallLog(),
  ]);
  return { system, providers, config, packages, newApiStatus, envProxy, session, log };
}
