import { describe, expect, it } from 'vitest';
import type { DownloadProgress, PackageDownloadResult } from '../../api/types';
import { codexPackage, installLog, progress } from '../../test/fixtures';
import { formatBytes, logPreview, networkSummary, packagePercent, packageRowState, progressLine, toggleSelection } from './derive';

describe('formatBytes', () => {
  it.each<[unknown, string]>([
    [0, '0 B'],
    [-5, '0 B'],
    [Number.NaN, '0 B'],
    [Number.POSITIVE_INFINITY, '0 B'],
    ['1024', '0 B'],
    [null, '0 B'],
    [undefined, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10240, '10 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [1073741824, '1.0 GB'],
    [1099511627776, '1024 GB'],
  ])('formatBytes(%s) is %s', (value, text) => {
    expect(formatBytes(value)).toBe(text);
  });
});

const ok: PackageDownloadResult = {
  packageId: 'codex-mac-arm64',
  ok: true,
  path: '/i/C.dmg',
  sha256: 'a'.repeat(64),
  message: '下载完成。',
  logPath: null,
};
const failed: PackageDownloadResult = { ...ok, ok: false, path: null, sha256: null, message: '下载失败' };
const p = (overrides: Partial<DownloadProgress>) => progress(overrides);

describe('packagePercent', () => {
  it.each<[string, DownloadProgress | undefined, PackageDownloadResult | undefined, number]>([
    ['nothing known', undefined, undefined, 0],
    ['installing wins over bytes', p({ status: 'installing', downloaded: 3, total: 4 }), ok, 75],
    ['installed', p({ status: 'installed', downloaded: 4, total: 4 }), undefined, 100],
    ['half downloaded', p({ downloaded: 50, total: 100 }), undefined, 50],
    ['rounded to nearest', p({ downloaded: 2, total: 3 }), undefined, 67],
    ['capped at 100', p({ downloaded: 150, total: 100 }), undefined, 100],
    ['total 0 without result', p({ downloaded: 50, total: 0 }), undefined, 0],
    ['total 0 with an ok result', p({ downloaded: 50, total: 0 }), ok, 100],
    ['total unknown with a failed result', p({ downloaded: 50, total: null }), failed, 0],
    ['result only, ok', undefined, ok, 100],
  ])('%s', (_name, entry, result, expected) => {
    expect(packagePercent(entry, result)).toBe(expected);
  });
});

describe('packageRowState', () => {
  const installed = codexPackage({ installed: true });
  const fresh = codexPackage();
  it.each([
    ['downloading', fresh, p({ status: 'downloading' }), undefined, false, 'loading'],
    ['starting', fresh, p({ status: 'starting' }), undefined, true, 'loading'],
    ['installing, even when already installed', installed, p({ status: 'installing' }), ok, true, 'loading'],
    ['installed event', fresh, p({ status: 'installed' }), undefined, false, 'ok'],
    ['ok batch result', fresh, p({ status: 'complete' }), ok, false, 'ok'],
    ['already installed and not ticked', installed, undefined, undefined, false, 'ok'],
    ['error event', fresh, p({ status: 'error' }), failed, true, 'error'],
    ['ticked, nothing else', fresh, undefined, undefined, true, 'idle'],
    ['not ticked, nothing else', fresh, undefined, undefined, false, 'idle'],
    ['not ticked, an optional package', codexPackage({ id: 'flclash', category: 'proxy', required: false, selectedByDefault: false }), undefined, undefined, false, 'idle'],
    ['failed, then unticked', fresh, p({ status: 'error' }), failed, false, 'error'],
  ] as const)('%s', (_name, pkg, entry, result, _ticked, expected) => {
    expect(packageRowState(pkg, entry, result)).toBe(expected);
  });
});

describe('progressLine', () => {
  it.each([
    ['downloading with a total', p({ downloaded: 1536, total: 1048576, speedBytesPerSec: 10240 }), '正在下载。 · 1.5 KB / 1.0 MB · 10 KB/s'],
    ['downloading without a total', p({ downloaded: 1536, total: null, speedBytesPerSec: 2048 }), '正在下载。 · 1.5 KB · 2.0 KB/s'],
    ['downloading with total 0', p({ downloaded: 10, total: 0, speedBytesPerSec: 0 }), '正在下载。 · 10 B · 0 B/s'],
    ['complete: message only', p({ status: 'complete', message: '下载完成。', downloaded: 9, total: 9 }), '下载完成。'],
  ])('%s', (_name, entry, expected) => {
    expect(progressLine(entry)).toBe(expected);
  });
});

describe('logPreview', () => {
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join('\n');
  it.each([
    ['no log', null, '暂无日志。'],
    ['empty text', installLog({ text: '' }), '暂无日志。'],
    ['only white space', installLog({ text: ' \n\t\n  ' }), '暂无日志。'],
    ['short log, trimmed at both ends', installLog({ text: '\n a\nb \n\n' }), 'a\nb'],
    ['exactly 80 lines', installLog({ text: lines(80) + '\n' }), lines(80)],
  ])('%s', (_name, log, expected) => {
    expect(logPreview(log)).toBe(expected);
  });

  it('keeps lines 121 to 200 of a 200-line log', () => {
    const shown = logPreview(installLog({ text: lines(200) + '\n' })).split('\n');
    expect(shown).toHaveLength(80);
    expect(shown[0]).toBe('line 121');
    expect(shown.at(-1)).toBe('line 200');
  });
});

describe('toggleSelection', () => {
  it.each([
    [['a'], 'b', ['a', 'b']],
    [['b', 'a'], 'b', ['a']],
    [[], 'a', ['a']],
  ])('toggling %j with %s gives %j', (before, id, after) => {
    expect(toggleSelection(before, id)).toEqual(after);
  });
});

describe('networkSummary', () => {
  const check = (name: string, reachable: boolean) => ({ name, url: `https://${name}.example/`, reachable, message: '' });
  it.each([
    ['all reachable', [check('A', true), check('B', true)], { kind: 'ok', value: '可访问服务', detail: 'A、B' }],
    ['one failed', [check('A', true), check('B', false)], { kind: 'warning', value: '部分不可达', detail: '无法访问：B' }],
    ['all failed', [check('A', false), check('B', false)], { kind: 'warning', value: '全部不可达', detail: '无法访问：A、B' }],
  ])('%s', (_case, checks, tile) => {
    expect(networkSummary(checks)).toEqual(tile);
  });
});
