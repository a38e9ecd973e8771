// Which parts of the backend a spec needs are there yet. The backend is
// built piece by piece; a command not built yet answers the UiError code
// "not_implemented", and `serve` may not exist yet. A spec whose needs are
// not all met is skipped with the reason printed, instead of failing on
// someone else's unfinished work.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DEV_TOOL, freePort } from './devTool.mjs';
import { ENGINE } from './engine.mjs';
import { makeFakePlatform } from './fakePlatform.mjs';
import { webkitGaps } from './webkitApp.mjs';

// Every endpoint on a local port where nothing listens: probes never leave
// the machine and fail fast.
const NOWHERE = 'https://127.0.0.1:9';
const PROBE_SETTINGS = {
  deepseekApiBaseUrl: `${NOWHERE}/`,
  deepseekSetupScriptUrl: `${NOWHERE}/api-docs/codex-deepseek-setup.sh`,
  deepseekConsoleUrl: `${NOWHERE}/`,
  deepseekDocsUrl: `${NOWHERE}/zh-cn/quick_start/agent_integrations/codex/`,
  newApiBaseUrl: NOWHERE,
  newApiDocsUrl: `${NOWHERE}/docs`,
  packageServerBaseUrl: NOWHERE,
  codexPackageMirrorUrl: `${NOWHERE}/latest/mac-arm64`,
  allowedHosts: ['127.0.0.1'],
};

export const REFRESH_PROBES = [
  ['get_system_status', {}],
  ['get_provider_definitions', {}],
  ['read_codex_config', {}],
  ['get_install_packages', {}],
  ['get_newapi_status', {}],
  ['read_env_proxy_config', {}],
  ['get_install_session', {}],
  ['read_install_log', {}],
];

async function serveStarts(args, env) {
  const port = await freePort();
  return new Promise((resolve) => {
    const child = spawn(DEV_TOOL, [...args, 'serve', '--port', String(port)], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      resolve(null);
    }, 2500);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve(code === null ? null : stderr.trim() || `exit status ${code}`);
    });
  });
}

/** Null when everything is there, otherwise the reason to skip. */
export async function backendGaps(probes, { serve = true } = {}) {
  // The real window needs the built app and the driver, not `serve`.
  if (ENGINE === 'webkit') {
    const gap = webkitGaps();
    if (gap) return gap;
    serve = false;
  }
  // CODEX_E2E_NO_PROBE=1 runs every step whatever the backend says.
  if (process.env.CODEX_E2E_NO_PROBE === '1') return null;
  if (!existsSync(DEV_TOOL)) return `${DEV_TOOL} is missing`;
  const root = mkdtempSync(join(tmpdir(), 'codex-e2e-probe-'));
  try {
    const home = join(root, 'home');
    mkdirSync(home);
    const settings = join(root, 'settings.json');
    writeFileSync(settings, JSON.stringify(PROBE_SETTINGS));
    const platform = makeFakePlatform(join(root, 'platform'));
    const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share') };
    for (const name of ['HTTP_PROXY', 'HTTPS_PROXY', 'ALL_PROXY', 'http_proxy', 'https_proxy', 'all_proxy']) delete env[name];
    const common = ['--settings', settings, '--target', 'macos-arm64', '--platform-bin', platform.bin];
    const missing = [];
    for (const [command, args] of probes) {
      const run = spawnSync(DEV_TOOL, [...common, 'invoke', command, JSON.stringify(args)], {
        env,
        encoding: 'utf8',
        timeout: 30_000,
      });
      let answer = null;
      try {
        answer = JSON.parse(run.stdout);
      } catch {
        // not JSON: treated as present; the test that uses it will show what is wrong
      }
      // Not built yet: a body that answers "not_implemented", or no entry in the command table.
      const absent = typeof answer === 'string' && answer === `command ${command} not found`;
      if (absent || (answer && typeof answer === 'object' && answer.code === 'not_implemented')) missing.push(command);
    }
    const gaps = [];
    if (missing.length) gaps.push(`commands not implemented yet: ${missing.join(', ')}`);
    if (serve) {
      const serveFault = await serveStarts(common, env);
      if (serveFault) gaps.push(`codex-assistant-dev serve is not available (${serveFault})`);
    }
    return gaps.length ? `backend not ready: ${gaps.join('; ')}` : null;
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}
