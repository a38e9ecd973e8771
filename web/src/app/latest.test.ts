import { describe, expect, it } from 'vitest';
import { initialLatest, latestReducer, type LatestAction, type LatestState } from './latest';

const error = { code: 'x', message: '失败' };

function replay(actions: LatestAction<string>[]): LatestState<string> {
  return actions.reduce(latestReducer<string>, initialLatest<string>());
}

describe('latestReducer: only the latest request counts', () => {
  it.each<[string, LatestAction<string>[], Pick<LatestState<string>, 'status' | 'value'>]>([
    ['an answer to the request', [{ type: 'request', seq: 1 }, { type: 'answer', seq: 1, value: 'a' }], { status: 'ready', value: 'a' }],
    [
      'the later answer wins, in order',
      [{ type: 'request', seq: 1 }, { type: 'request', seq: 2 }, { type: 'answer', seq: 2, value: 'b' }, { type: 'answer', seq: 1, value: 'a' }],
      { status: 'ready', value: 'b' },
    ],
    [
      'an outdated answer arriving first is dropped',
      [{ type: 'request', seq: 1 }, { type: 'request', seq: 2 }, { type: 'answer', seq: 1, value: 'a' }],
      { status: 'waiting', value: null },
    ],
    [
      'an outdated failure is dropped',
      [{ type: 'request', seq: 1 }, { type: 'answer', seq: 1, value: 'a' }, { type: 'request', seq: 2 }, { type: 'failed', seq: 1, error }],
      { status: 'waiting', value: 'a' },
    ],
    [
      'the last answer stays on screen while a newer request waits',
      [{ type: 'request', seq: 1 }, { type: 'answer', seq: 1, value: 'a' }, { type: 'request', seq: 2 }],
      { status: 'waiting', value: 'a' },
    ],
    [
      'a failure of the latest request takes the value down',
      [{ type: 'request', seq: 1 }, { type: 'answer', seq: 1, value: 'a' }, { type: 'request', seq: 2 }, { type: 'failed', seq: 2, error }],
      { status: 'failed', value: null },
    ],
    [
      'clearing drops the answer still on its way',
      [{ type: 'request', seq: 1 }, { type: 'clear', seq: 2 }, { type: 'answer', seq: 1, value: 'a' }],
      { status: 'idle', value: null },
    ],
    [
      'a request older than the current one is ignored',
      [{ type: 'request', seq: 2 }, { type: 'request', seq: 1 }, { type: 'answer', seq: 1, value: 'a' }],
      { status: 'waiting', value: null },
    ],
  ])('%s', (_name, actions, expected) => {
    const state = replay(actions);
    expect({ status: state.status, value: state.value }).toEqual(expected);
  });

  it('keeps the failure of the latest request as its error', () => {
    const state = replay([{ type: 'request', seq: 1 }, { type: 'failed', seq: 1, error }]);
    expect(state.error).toEqual(error);
  });
});
