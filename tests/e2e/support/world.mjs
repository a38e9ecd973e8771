// Everything one spec file needs: a temporary HOME, the test CA, the local
// HTTPS endpoints, the fake platform programs, and the page: in Chromium, the
// developer tool's server and a browser; in WebKit, the real window under
// WebDriver, started once for the file. `world.close()` tears it all down.
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from './browser.mjs';
import { startDevTool } from './devTool.mjs';
import { startEndpoints } from './endpoints.mjs';
import { makeFakePlatform } from './fakePlatform.mjs';
import { makeTestCa } from './pki.mjs';
import { ENGINE } from './engine.mjs';
import { startWebKitApp } from './webkitApp.mjs';

export async function setUpWorld(name) {
  const root = mkdtempSync(join(tmpdir(), `codex-e2e-${name}-`));
  const home = join(root, 'home');
  mkdirSync(home, { recursive: true });
  const pki = makeTestCa(root);
  const endpoints = await startEndpoints(pki);
  const platform = makeFakePlatform(join(root, 'platform'));
  const cleanups = [() => endpoints.close()];
  try {
    if (ENGINE === 'webkit') return await webkitWorld({ root, home, endpoints, platform, pki, cleanups });
    const server = await startDevTool({
      root,
      home,
      settings: endpoints.settings(pki.caFile),
      platformBin: platform.bin,
    });
    cleanups.push(() => server.stop());
    const browser = await launchBrowser();
    cleanups.push(() => browser.close());
    return {
      root,
      home,
      endpoints,
      platform,
      server,
      browser,
      codexHome: join(home, '.codex'),
      readHomeFile: (relative) => readFile(join(home, relative), 'utf8'),
      /** Opens the page and waits for the first refresh to end. */
      async openApp() {
        const { page, problems } = await browser.newPage();
        const response = await page.goto(server.url);
        await waitForIdle(page);
        await watchRefreshes(page);
        return { page, problems, response };
      },
      async close() {
        for (const cleanup of cleanups.reverse()) await cleanup().catch(() => {});
        if (!process.env.CODEX_E2E_KEEP) rmSync(root, { recursive: true, force: true });
      },
    };
  } catch (error) {
    for (const cleanup of cleanups.reverse()) await cleanup().catch(() => {});
    throw error;
  }
}

async function webkitWorld({ root, home, endpoints, platform, pki, cleanups }) {
  const app = await startWebKitApp({ root, home, settings: endpoints.settings(pki.caFile), platformBin: platform.bin });
  cleanups.push(() => app.stop());
  return {
    root,
    home,
    endpoints,
    platform,
    app,
    codexHome: join(home, '.codex'),
    readHomeFile: (relative) => readFile(join(home, relative), 'utf8'),
    /** The window's page (loaded by the app itself), once its first refresh has ended. */
    async openApp() {
      await waitForIdle(app.page);
      await watchRefreshes(app.page);
      return { page: app.page, problems: app.problems, response: null };
    },
    async close() {
      for (const cleanup of cleanups.reverse()) await cleanup().catch(() => {});
      if (!process.env.CODEX_E2E_KEEP) rmSync(root, { recursive: true, force: true });
    },
  };
}

/** Waits until no refresh runs (the refresh button is no longer marked busy). */
export async function waitForIdle(page, timeout = 30_000) {
  await page.getByRole('button', { name: '刷新状态' }).and(page.locator(':not([aria-disabled="true"])')).waitFor({ timeout });
}

/**
 * Counts the refreshes the page runs from now on (each shows the loading
 * band once), so a test can wait for the refresh an action starts even when
 * the action's own result shows before that refresh begins.
 */
export async function watchRefreshes(page) {
  await page.evaluate(() => {
    if (window.__e2eRefreshes !== undefined) return;
    window.__e2eRefreshes = 0;
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node instanceof Element && node.matches('.loading-band')) window.__e2eRefreshes += 1;
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
}

export const refreshCount = (page) => page.evaluate(() => window.__e2eRefreshes);

/** Waits until more than `seen` refreshes have started and the last has ended. */
export async function waitForRefreshAfter(page, seen, timeout = 60_000) {
  await page.waitForFunction((n) => window.__e2eRefreshes > n, seen, { timeout });
  await waitForIdle(page, timeout);
}
