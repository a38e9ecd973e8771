// Starts `codex-assistant-dev serve` for one spec file: a temporary HOME, the
// settings file pointing at the local endpoints, the macOS build-target
// values and the fake platform programs.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { existsSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

export const REPO = resolve(new URL('../../..', import.meta.url).pathname);
export const DEV_TOOL = process.env.CODEX_DEV_TOOL ?? join(REPO, 'build/bin/codex-assistant-dev');

const PROXY_VARIABLES = ['HTTP_PROXY', 'HTTPS_PROXY', 'ALL_PROXY', 'http_proxy', 'https_proxy', 'all_proxy', 'NO_PROXY', 'no_proxy'];

export async function freePort() {
  return new Promise((resolvePort, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolvePort(port));
    });
  });
}

async function waitForPage(url, child, logFile, deadlineMs = 30_000) {
  const start = Date.now();
  for (;;) {
    if (child.exitCode !== null) {
      throw new Error(`codex-assistant-dev serve exited with ${child.exitCode}:\n${readFileSync(logFile, 'utf8')}`);
    }
    try {
      const res = await fetch(url);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    if (Date.now() - start > deadlineMs) {
      throw new Error(`codex-assistant-dev serve did not answer on ${url}:\n${readFileSync(logFile, 'utf8')}`);
    }
    await new Promise((r) => setTimeout(r, 150));
  }
}

export async function startDevTool({ root, home, settings, platformBin }) {
  if (!existsSync(DEV_TOOL)) throw new Error(`${DEV_TOOL} is missing: run make build first`);
  const settingsFile = join(root, 'settings.json');
  writeFileSync(settingsFile, JSON.stringify(settings, null, 2));
  const port = await freePort();
  const logFile = join(root, 'dev-tool.log');
  const out = openSync(logFile, 'a');
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share'), XDG_CONFIG_HOME: join(home, '.config') };
  for (const name of PROXY_VARIABLES) delete env[name];
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const child = spawn(
    DEV_TOOL,
    ['--settings', settingsFile, '--target', 'macos-arm64', '--platform-bin', platformBin, 'serve', '--port', String(port)],
    { env, cwd: root, stdio: ['ignore', out, out] },
  );
  const url = `http://127.0.0.1:${port}/`;
  try {
    await waitForPage(url, child, logFile);
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  }
  return {
    url,
    logFile,
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(timer);
    },
  };
}
