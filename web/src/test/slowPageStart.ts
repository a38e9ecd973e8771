import { vi } from 'vitest';
import { startPage } from '../app/pageStart';
import { deferred, type FakeBridge } from './fakeBridge';

/**
 * A page start whose system status is still on its way when the wait ends:
 * fake timers carry the start past its 100 ms wait (and stay on). Resolve
 * `slow` to let the refresh finish.
 */
export async function startWithSlowSystemStatus(bridge: FakeBridge) {
  vi.useFakeTimers();
  const slow = deferred<unknown>();
  bridge.on('get_system_status', () => slow.promise);
  const starting = startPage(100);
  await vi.advanceTimersByTimeAsync(100);
  return { start: await starting, slow };
}
