// The real window under WebDriver: WebKitWebDriver (Debian's
// webkit2gtk-driver) starts the built app with --automation and the test
// options, so the session drives the window's own view, with its bridge,
// scheme, security policy and style sheet. The app runs with the temporary
// HOME and no proxy variables; the page's errors are collected as problems.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { freePort, REPO } from './devTool.mjs';
import { WebDriverPage } from './webdriverPage.mjs';

const require = createRequire(new URL('../../../web/package.json', import.meta.url));
const { WebDriver } = require('selenium-webdriver');
const http = require('selenium-webdriver/http');

export const APP = resolve(process.env.CODEX_APP ?? join(REPO, 'build/bin/codex-assistant'));
export const WEBDRIVER = process.env.CODEX_WEBKIT_DRIVER ?? '/usr/bin/WebKitWebDriver';

const PROXY_VARIABLES = ['HTTP_PROXY', 'HTTPS_PROXY', 'ALL_PROXY', 'http_proxy', 'https_proxy', 'all_proxy', 'NO_PROXY', 'no_proxy'];

/** Why the real window cannot be driven here, or null. */
export function webkitGaps() {
  if (!existsSync(APP)) return `${APP} is missing (make build)`;
  if (!existsSync(WEBDRIVER)) return `${WEBDRIVER} is missing (scripts/bootstrap installs webkit2gtk-driver)`;
  if (!process.env.DISPLAY) return 'no display: run under xvfb-run (scripts/e2e-webkit does)';
  return null;
}

async function waitForDriver(url, child, logFile, deadlineMs = 20_000) {
  const start = Date.now();
  for (;;) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}:\n${readFileSync(logFile, 'utf8')}`);
    try {
      const res = await fetch(`${url}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    if (Date.now() - start > deadlineMs) throw new Error(`WebKitWebDriver did not answer on ${url}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * Starts the driver and, through one session, the app with `appArgs` after
 * --automation. Returns the page, the live list of page problems and stop().
 */
export async function startWebKitApp({ root, home, settings, platformBin, size = { width: 1080, height: 760 } }) {
  const settingsFile = join(root, 'settings.json');
  writeFileSync(settingsFile, JSON.stringify(settings, null, 2));
  const logFile = join(root, 'webkit-app.log');
  const out = openSync(logFile, 'a');
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    // Xvfb has no GPU: software GL and no compositing keep WebKit drawing.
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    LIBGL_ALWAYS_SOFTWARE: '1',
    NO_AT_BRIDGE: '1',
  };
  for (const name of PROXY_VARIABLES) delete env[name];
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const port = await freePort();
  const child = spawn(WEBDRIVER, [`--port=${port}`, '--host=127.0.0.1'], { env, cwd: root, stdio: ['ignore', out, out] });
  const url = `http://127.0.0.1:${port}`;
  const stopDriver = async () => {
    if (child.exitCode !== null) return;
    const exited = new Promise((r) => child.once('exit', r));
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
    await exited;
    clearTimeout(timer);
  };
  let driver;
  try {
    await waitForDriver(url, child, logFile);
    const args = ['--automation', '--settings', settingsFile, '--target', 'macos-arm64', '--platform-bin', platformBin];
    driver = await WebDriver.createSession(new http.Executor(new http.HttpClient(url)), {
      'webkitgtk:browserOptions': { binary: APP, args },
    });
  } catch (error) {
    await stopDriver();
    throw new Error(`the app did not start under WebDriver: ${error.message}\n${readFileSync(logFile, 'utf8')}`);
  }
  const page = new WebDriverPage(driver);
  // The page in the window is the app's own; wait until it is the document.
  await page.waitForFunction(() => document.readyState === 'complete' && document.getElementById('root') !== null, undefined, {
    timeout: 30_000,
  });
  await page.recordProblems();
  if (size) await page.setViewportSize(size);
  return {
    page,
    problems: page.problems,
    logFile,
    async stop() {
      await driver.quit().catch(() => {});
      await stopDriver();
    },
  };
}
