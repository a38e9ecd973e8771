// `make screenshot`: pictures of the real window, taken through a WebDriver
// session (WebKitGTK's own rendering), with the same local endpoints, fake
// platform programs and temporary HOME as the scenarios. Writes into the
// folder given as the first argument:
//   install.png, config.png          both pages at the default size (1080x760)
//   install-min.png, config-min.png  both pages at the minimum size (860x620)
//   config-preview.png               the DeepSeek panel with its write preview
//   config-verification.png          the panel after the write, with the installed
//                                    Codex's verdict (the pinned Codex CLI)
//   config-diagnosis.png             the summary with a failed connection test's diagnosis
// Run by scripts/screenshot under a virtual display.
import { existsSync, mkdirSync, symlinkSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { REPO } from './support/devTool.mjs';
import { openFileDiffs, panel, textContains } from './support/expect.mjs';
import { refreshCount, setUpWorld, waitForIdle, waitForRefreshAfter } from './support/world.mjs';
import { webkitGaps } from './support/webkitApp.mjs';

const out = resolve(process.argv[2] ?? join(REPO, 'build/screenshots'));
const CODEX_CLI = join(REPO, 'tests/codex-cli/node_modules/.bin/codex');
const KEY = 'sk-deepseek-screenshot-0001';

if (process.env.CODEX_E2E_ENGINE !== 'webkit') throw new Error('run with CODEX_E2E_ENGINE=webkit (scripts/screenshot does)');
const gap = webkitGaps();
if (gap) throw new Error(gap);
mkdirSync(out, { recursive: true });

const world = await setUpWorld('screenshot');
const saved = [];
try {
  if (existsSync(CODEX_CLI)) {
    mkdirSync(join(world.home, '.local/bin'), { recursive: true });
    symlinkSync(CODEX_CLI, join(world.home, '.local/bin/codex'));
  }
  const { page, problems } = await world.openApp();
  const shoot = async (name, target = page) => {
    const path = join(out, `${name}.png`);
    await target.screenshot({ path });
    saved.push(path);
  };
  const show = async (label) => {
    await page.getByRole('button', { name: label, exact: true }).click();
    await waitForIdle(page);
  };
  // A refresh that follows the Codex put in place above, so the status shows it.
  const refreshes = await refreshCount(page);
  await page.getByRole('button', { name: '刷新状态' }).click();
  await waitForRefreshAfter(page, refreshes);

  for (const [size, suffix] of [[{ width: 1080, height: 760 }, ''], [{ width: 860, height: 620 }, '-min']]) {
    await page.setViewportSize(size);
    await show('安装');
    await page.evaluate(() => window.scrollTo(0, 0));
    await shoot(`install${suffix}`);
    await show('配置');
    await page.evaluate(() => window.scrollTo(0, 0));
    await shoot(`config${suffix}`);
  }
  await page.setViewportSize({ width: 1080, height: 760 });

  const flow = panel(page, 'DeepSeek 官方 API');
  await flow.getByLabel('DeepSeek API Key').fill(KEY);
  await openFileDiffs(flow);
  await flow.getByRole('region', { name: 'config.toml 的差异' }).waitFor();
  await shoot('config-preview', flow);

  const written = await refreshCount(page);
  await flow.getByRole('button', { name: '一键配置 DeepSeek' }).click();
  await waitForRefreshAfter(page, written);
  await textContains(panel(page, 'DeepSeek 官方 API'), 'DeepSeek 配置已写入');
  if (existsSync(CODEX_CLI)) await panel(page, 'DeepSeek 官方 API').locator('.verification').waitFor({ timeout: 30_000 });
  await shoot('config-verification', panel(page, 'DeepSeek 官方 API'));

  // A refused key: the connection test's diagnosis.
  world.endpoints.route('/responses', (req, res) => {
    res.writeHead(401, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ error: { message: 'Authentication Fails (no such user)', type: 'authentication_error' } }));
  });
  const summary = panel(page, '配置与恢复');
  await summary.getByRole('button', { name: '测试连接' }).click();
  await summary.locator('.connection-result .notice.warning').waitFor();
  await shoot('config-diagnosis', summary);
  if (problems.length) console.error(`screenshot: the page reported problems:\n${problems.join('\n')}`);
} finally {
  await world.close();
}
for (const path of saved) console.log(`screenshot: ${path}`);
