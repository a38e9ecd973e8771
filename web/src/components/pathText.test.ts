import { describe, expect, it } from 'vitest';
import { displayPath, pathPieces } from './pathText';

describe('paths as people read them', () => {
  it.each([
    ['/Users/me/.codex/config.toml', '~/.codex/config.toml'],
    ['/home/me/.codex/.env', '~/.codex/.env'],
    ['/root/.codex', '~/.codex'],
    ['/Users/me', '~'],
    ['/Users/meg2/x', '~/x'],
    ['/Usersx/me/x', '/Usersx/me/x'],
    ['/tmp/test-home/.codex/config.toml', '/tmp/test-home/.codex/config.toml'],
    ['relative/path', 'relative/path'],
  ])('%s shows as %s', (path, shown) => {
    expect(displayPath(path)).toBe(shown);
  });

  it.each([
    ['~/.codex/config.toml', ['~/', '.codex/', 'config.toml']],
    ['/a/b/', ['/', 'a/', 'b/']],
    ['name', ['name']],
    ['', []],
  ])('%s breaks only after each slash: %j', (path, pieces) => {
    expect(pathPieces(path)).toEqual(pieces);
    expect(pathPieces(path).join('')).toBe(path);
  });
});
