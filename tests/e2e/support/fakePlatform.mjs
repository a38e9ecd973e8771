// Stand-ins for the macOS programs the backend runs (sw_vers, zsh, launchctl,
// open), as shell scripts in one folder passed with --platform-bin. Each
// records its arguments; the login shell reports a Codex executable only
// after installCodex() has put a flag file in place, as if the user had
// finished the installer.
import { existsSync, mkdirSync, readFileSync, writeFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';

export const FAKE_CODEX_VERSION = 'codex-cli 0.99.0-e2e';

const quote = (text) => `'${String(text).replaceAll("'", "'\\''")}'`;

function writeScript(path, body) {
  writeFileSync(path, `#!/bin/sh\n${body}\n`);
  chmodSync(path, 0o755);
}

export function makeFakePlatform(root) {
  const bin = join(root, 'bin');
  const calls = join(root, 'calls');
  const tools = join(root, 'tools');
  for (const dir of [bin, calls, tools]) mkdirSync(dir, { recursive: true });
  const flag = join(root, 'codex-installed.flag');
  const codex = join(tools, 'codex');

  // One record per call: argument count, each argument after \037, then \036.
  const record = (name) =>
    `{ printf '%s' "$#"; for arg in "$@"; do printf '\\037%s' "$arg"; done; printf '\\036\\n'; } >> ${quote(
      join(calls, `${name}.calls`),
    )}`;

  writeScript(codex, `echo ${quote(FAKE_CODEX_VERSION)}`);
  writeScript(join(bin, 'sw_vers'), `${record('sw_vers')}\necho 14.5`);
  writeScript(
    join(bin, 'zsh'),
    [
      record('zsh'),
      `if [ "$1" = "-lc" ] && [ "$2" = "command -v codex" ]; then`,
      `  if [ -e ${quote(flag)} ]; then echo ${quote(codex)}; exit 0; fi`,
      '  exit 1',
      'fi',
      'exec /bin/sh "$@"',
    ].join('\n'),
  );
  writeScript(join(bin, 'launchctl'), `${record('launchctl')}\nexit 0`);
  writeScript(join(bin, 'open'), `${record('open')}\nexit 0`);

  return {
    bin,
    codexPath: codex,
    installCodex: () => writeFileSync(flag, 'installed\n'),
    /** The recorded calls of one program, oldest first (argv[1..] each). */
    calls(name) {
      const file = join(calls, `${name}.calls`);
      if (!existsSync(file)) return [];
      return readFileSync(file, 'utf8')
        .split('\x1e\n')
        .filter((r) => r !== '')
        .map((r) => r.split('\x1f').slice(1));
    },
  };
}
