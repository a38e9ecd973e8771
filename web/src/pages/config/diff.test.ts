import { describe, expect, it } from 'vitest';
import { bodyLines, collapseLines, fileName, parseDiff, type DiffLineKind } from './diff';

const kinds = (diff: string) => parseDiff(diff).map((line) => line.kind);

describe('parseDiff', () => {
  it.each<[string, string, DiffLineKind[]]>([
    ['nothing', '', []],
    [
      'headers, a hunk and its lines',
      ['--- a/config.toml', '+++ b/config.toml', '@@ -1,3 +1,3 @@', ' model = "x"', '-a = 1', '+a = 2', ' b = 3', ''].join('\n'),
      ['header', 'header', 'hunk', 'context', 'removed', 'added', 'context'],
    ],
    [
      'a removed line that reads like a file header',
      ['--- a/f', '+++ b/f', '@@ -1,2 +1,2 @@', '--- old comment', '+++ new comment', ' x'].join('\n'),
      ['header', 'header', 'hunk', 'removed', 'added', 'context'],
    ],
    [
      'the next file after a finished hunk',
      ['@@ -1 +1 @@', '-a', '+b', '--- a/g', '+++ b/g', '@@ -0,0 +1 @@', '+new'].join('\n'),
      ['hunk', 'removed', 'added', 'header', 'header', 'hunk', 'added'],
    ],
    [
      'the missing-newline note inside a hunk',
      ['@@ -1 +1 @@', '-a', '\\ No newline at end of file', '+a', '\\ No newline at end of file'].join('\n'),
      ['hunk', 'removed', 'note', 'added', 'note'],
    ],
    [
      'an empty context line without its space',
      ['@@ -1,3 +1,3 @@', ' a', '', ' c'].join('\n'),
      ['hunk', 'context', 'context', 'context'],
    ],
    [
      'a hunk header without counts runs to the next one',
      ['@@ weird @@', '-x', '+y', '--- z', '@@ -1 +1 @@', ' q'].join('\n'),
      ['hunk', 'removed', 'added', 'removed', 'hunk', 'context'],
    ],
    ['a new file: the old side is empty', ['--- /dev/null', '+++ b/models.json', '@@ -0,0 +1,2 @@', '+{', '+}'].join('\n'), ['header', 'header', 'hunk', 'added', 'added']],
  ])('%s', (_name, diff, expected) => {
    expect(kinds(diff)).toEqual(expected);
  });

  it('keeps the text after the prefix and marks removed lines with the minus sign', () => {
    expect(parseDiff(['@@ -1,2 +1,2 @@', '-old', '+new', '  indented'].join('\n'))).toEqual([
      { kind: 'hunk', marker: '', text: '@@ -1,2 +1,2 @@' },
      { kind: 'removed', marker: '\u2212', text: 'old' },
      { kind: 'added', marker: '+', text: 'new' },
      { kind: 'context', marker: ' ', text: ' indented' },
    ]);
  });

  it.each<[string, string[], [DiffLineKind, string][]]>([
    ['a change at the top: no hunk line', ['--- a/f', '+++ b/f', '@@ -1 +1 @@', '-a', '+b'], [['removed', 'a'], ['added', 'b']]],
    ['a new file: no hunk line', ['--- /dev/null', '+++ b/f', '@@ -0,0 +1,2 @@', '+a', '+b'], [['added', 'a'], ['added', 'b']]],
    ['a change further down names its line', ['@@ -7,2 +7,2 @@', ' x', '-a', '+b'], [['hunk', '第 7 行起'], ['context', 'x'], ['removed', 'a'], ['added', 'b']]],
    ['a removed file names the old line', ['@@ -1,2 +0,0 @@', '-a', '-b'], [['removed', 'a'], ['removed', 'b']]],
    [
      'a second hunk at the top still separates',
      ['@@ -3 +3 @@', '-a', '+b', '@@ -x @@', ' c'],
      [['hunk', '第 3 行起'], ['removed', 'a'], ['added', 'b'], ['hunk', '⋯'], ['context', 'c']],
    ],
    [
      'the missing-newline note in words',
      ['@@ -1 +1 @@', '-a', '\\ No newline at end of file', '+b'],
      [['removed', 'a'], ['note', '（文件末尾没有换行）'], ['added', 'b']],
    ],
  ])('%s', (_case, rows, shown) => {
    expect(bodyLines(rows.join('\n')).map((line) => [line.kind, line.text])).toEqual(shown);
  });
});

describe('collapseLines', () => {
  const lines = (n: number) => Array.from({ length: n }, (_, i) => i);
  it.each<[number, boolean, number, number]>([
    [0, false, 0, 0],
    [40, false, 40, 0],
    [41, false, 40, 1],
    [100, false, 40, 60],
    [100, true, 100, 0],
    [12, true, 12, 0],
  ])('%i lines, expanded %s: %i shown, %i hidden', (count, expanded, shown, hidden) => {
    const result = collapseLines(lines(count), expanded);
    expect(result.shown).toHaveLength(shown);
    expect(result.hidden).toBe(hidden);
    expect(result.shown[0]).toBe(count > 0 ? 0 : undefined);
  });
});

describe('fileName', () => {
  it.each([
    ['/Users/u/.codex/config.toml', 'config.toml'],
    ['config.toml', 'config.toml'],
    ['C:\\Users\\u\\.codex\\models.json', 'models.json'],
    ['/trailing/', 'trailing'],
  ])('%s is named %s', (path, name) => {
    expect(fileName(path)).toBe(name);
  });
});
