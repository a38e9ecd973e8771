// The install page against the real backend: ticking packages, a download
// with live progress to 100 %, the digest and the log, opening the installer
// and seeing it installed once detection turns true, and a failed package.
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { FLCLASH_PATH, sha256 } from './support/endpoints.mjs';
import { FAKE_CODEX_VERSION } from './support/fakePlatform.mjs';
import { detailRow, eventually, textContains, tile } from './support/expect.mjs';
import { backendGaps, REFRESH_PROBES } from './support/backendProbe.mjs';
import { refreshCount, setUpWorld, waitForIdle, waitForRefreshAfter } from './support/world.mjs';

const CODEX = 'Codex / ChatGPT 桌面端';

// Steps run only when the backend has what they need; otherwise each one is
// reported as skipped with the reason.
const skip =
  (await backendGaps([
    ...REFRESH_PROBES,
    ['download_install_packages', { packageIds: [] }],
    ['open_installer', { packageId: 'codex-mac-arm64', path: '/nonexistent/Codex.dmg' }],
  ])) ?? false;
const step = (name, fn) => it(name, { skip }, fn);

describe('install page', { timeout: 240_000 }, () => {
  let world;
  let page;
  let problems;
  let installerPath;

  const row = (name) => page.locator('li.package-row').filter({ hasText: name });
  const meterOf = (name) => row(name).getByRole('progressbar');
  const logPreview = () => page.getByLabel('安装日志预览');

  before(async () => {
    if (skip) return;
    world = await setUpWorld('install');
    ({ page, problems } = await world.openApp());
  });
  after(async () => {
    await world?.close();
  });

  step('pre-selects the Codex package and ticks and unticks others', async () => {
    await row(CODEX).getByRole('checkbox', { name: CODEX }).and(page.locator(':checked')).waitFor();
    await textContains(row(CODEX), ['推荐', 'Apple 芯片 Mac 安装包 · 127.0.0.1']);
    await textContains(row('FLClash'), '可选');
    // Unticked is neutral, not a warning.
    assert.match(await row('FLClash').getAttribute('class'), /\bidle\b/);
    assert.doesNotMatch(await row('FLClash').getAttribute('class'), /\bselected\b/);

    const flclash = row('FLClash').getByRole('checkbox', { name: 'FLClash' });
    await flclash.click();
    await eventually(async () => /\bselected\b/.test(await row('FLClash').getAttribute('class')), { message: 'FLClash ticked' });
    await flclash.click();
    await eventually(async () => !/\bselected\b/.test(await row('FLClash').getAttribute('class')), { message: 'FLClash unticked' });
    await textContains(page.locator('.log-panel'), ['开始下载后会自动生成日志。', '尚未生成', '暂无日志。']);
    assert.equal(await page.getByRole('button', { name: '打开日志' }).isDisabled(), true);
  });

  step('downloads the ticked package with live progress to 100 % and shows its digest and log', async () => {
    const refreshes = await refreshCount(page);
    await page.getByRole('button', { name: '下载到安装目录' }).click();
    await page.getByRole('button', { name: '正在处理' }).waitFor();

    // Live progress while the body streams in.
    await eventually(
      async () => {
        const now = Number(await meterOf(CODEX).getAttribute('aria-valuenow', { timeout: 1000 }));
        return now > 0 && now < 100;
      },
      { interval: 30, message: 'a meter between 0 and 100' },
    );
    assert.match(
      await row(CODEX).locator('.package-progress').innerText(),
      /^正在下载。 · [\d.]+ (B|KB|MB) \/ 1\.5 MB · [\d.]+ (B|KB|MB)\/s$/,
    );
    assert.match(await row(CODEX).getAttribute('class'), /\bloading\b/);

    const digest = sha256(world.endpoints.codexPackage);
    await row(CODEX).getByText(`SHA-256: ${digest}`).waitFor({ timeout: 30_000 });
    // The batch ends with a full refresh.
    await waitForRefreshAfter(page, refreshes);
    assert.equal(await meterOf(CODEX).getAttribute('aria-valuenow'), '100');
    assert.match(await row(CODEX).getAttribute('class'), /\bok\b/);
    await textContains(page.locator('.flow-row').nth(1), '所选安装包已下载到安装目录，请打开安装包并按系统提示完成安装。');
    await page.getByRole('button', { name: '下载到安装目录' }).waitFor();
    assert.equal(await meterOf('FLClash').count(), 0, 'the unticked package was not downloaded');

    // The file arrived in the install directory with the served bytes.
    const installDir = await detailRow(page.locator('.log-panel'), '安装目录').locator('.path-value').getAttribute('title');
    installerPath = join(installDir, 'Codex-macOS-arm64.dmg');
    assert.ok(readFileSync(installerPath).equals(world.endpoints.codexPackage));

    // The log: its path, the open button and the last lines.
    const logPath = await detailRow(page.locator('.log-panel'), '日志文件').locator('.path-value').getAttribute('title');
    assert.match(logPath, /install-\d{8}-\d{6}\.log$/);
    assert.equal(await page.getByRole('button', { name: '打开日志' }).isEnabled(), true);
    await textContains(logPreview(), ['开始安装任务。', '下载完成：codex-mac-arm64', '下载阶段完成：全部安装包下载成功。']);
    const logText = readFileSync(logPath, 'utf8').trim().split('\n');
    const shown = (await logPreview().innerText()).trim().split('\n');
    assert.deepEqual(shown, logText.slice(-80));
    assert.deepEqual(problems, []);
  });

  step('opens the installer and shows "installed" once Codex is detected', async () => {
    await row(CODEX).getByRole('button', { name: '打开安装包' }).click();
    // "已打开安装包，正在等待系统安装完成。", then "正在等待安装完成。" after each check.
    await textContains(row(CODEX).locator('.package-progress'), '正在等待');
    assert.equal(await meterOf(CODEX).getAttribute('aria-valuenow'), '75');
    await eventually(() => world.platform.calls('open').some((args) => args.at(-1) === installerPath), {
      message: 'the system opener received the installer',
    });

    const refreshes = await refreshCount(page);
    world.platform.installCodex();
    // The watch checks every three seconds.
    await textContains(row(CODEX).locator('.package-progress'), '已检测到安装完成，安装包已清理。', 20_000);
    // The record turning "installed" refreshes the status by itself.
    await waitForRefreshAfter(page, refreshes);
    await textContains(tile(page, 'Codex'), ['已检测到', world.platform.codexPath]);
    assert.equal(await meterOf(CODEX).getAttribute('aria-valuenow'), '100');
    assert.equal(await row(CODEX).getByRole('button', { name: '打开安装包' }).count(), 0);
    assert.equal(existsSync(installerPath), false, 'the installer was deleted');
    await textContains(logPreview(), '已检测到安装完成：codex-mac-arm64');

    await page.getByRole('button', { name: '刷新状态' }).click();
    await waitForIdle(page);
    await textContains(tile(page, 'Codex'), ['已检测到', world.platform.codexPath]);
    await textContains(page.locator('.flow-row').first(), `已识别版本：${FAKE_CODEX_VERSION}`);
    assert.deepEqual(problems, []);
  });

  step('reports a package that fails to download in its row and in the log', async () => {
    world.endpoints.route(FLCLASH_PATH, (req, res) => {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('gone');
    });
    // Codex is installed now: nothing is pre-selected.
    await row('FLClash').getByRole('checkbox', { name: 'FLClash' }).click();
    const refreshes = await refreshCount(page);
    await page.getByRole('button', { name: '下载到安装目录' }).click();
    await waitForRefreshAfter(page, refreshes);
    await textContains(page.locator('.flow-row').nth(1), '部分安装包没有下载完成，详情已写入日志。');
    assert.match(await row('FLClash').getAttribute('class'), /\berror\b/);
    await textContains(row('FLClash'), '下载失败，详情已写入日志。');
    await textContains(logPreview(), '安装包 flclash-mac-arm64 下载失败');
    assert.deepEqual(problems, []);
  });

  step('shows the newest log line at the bottom of the preview', async () => {
    // More lines than the preview's box holds.
    const logPath = await detailRow(page.locator('.log-panel'), '日志文件').locator('.path-value').getAttribute('title');
    const lines = Array.from({ length: 40 }, (_, i) => `e2e 第 ${i + 1} 行`);
    appendFileSync(logPath, lines.map((line) => `${line}\n`).join(''));
    const refreshes = await refreshCount(page);
    await page.getByRole('button', { name: '刷新状态' }).click();
    await waitForRefreshAfter(page, refreshes);
    await textContains(logPreview(), lines.at(-1));

    const preview = page.getByRole('log', { name: '安装日志预览' });
    const below = () => preview.evaluate((el) => el.scrollHeight - el.clientHeight - el.scrollTop);
    assert.ok(await preview.evaluate((el) => el.scrollHeight > el.clientHeight), 'the log overflows its box');
    await eventually(async () => (await below()) <= 8, { message: 'the preview scrolled to its newest line' });
    const last = await preview.evaluate((el) => {
      const box = el.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(el);
      const end = range.getClientRects();
      const tail = end[end.length - 1];
      return tail !== undefined && tail.bottom <= box.bottom + 1 && tail.top >= box.top;
    });
    assert.ok(last, 'the newest line is in view');

    assert.deepEqual(problems, []);
  });
});
