// The configuration page against the real backend: the permanent proxy, the
// DeepSeek and NewAPI flows writing real files after previewing them, a failed
// write, a restore with its preview, the configuration check and its fix, the
// connection test and the balance.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { MODELS_JSON, RELAY_MODELS, RELAY_TOKEN } from './support/endpoints.mjs';
import { detailRow, eventually, openFileDiffs, pageProblems, panel, textContains, tile } from './support/expect.mjs';
import { backendGaps, REFRESH_PROBES } from './support/backendProbe.mjs';
import { refreshCount, setUpWorld, waitForRefreshAfter } from './support/world.mjs';

const DEEPSEEK_KEY = 'sk-deepseek-e2e-key-000001';
const PROXY_VARIABLES = ['HTTP_PROXY', 'HTTPS_PROXY', 'ALL_PROXY', 'http_proxy', 'https_proxy', 'all_proxy'];

// Steps run only when the backend has what they need; otherwise each one is
// reported as skipped with the reason.
const skip =
  (await backendGaps([
    ...REFRESH_PROBES,
    ['write_env_proxy_config', { enabled: true, port: 0 }],
    ['write_deepseek_config', { apiKey: '' }],
    ['list_newapi_models', { token: '' }],
    ['write_newapi_config', { token: '', model: '' }],
    ['restore_backup', { backupName: '../x' }],
    ['open_url', { url: 'http://127.0.0.1/' }],
  ])) ?? false;
const step = (name, fn) => it(name, { skip }, fn);

// The commands beside the writes: previews and the check, the live test and the balance.
const gaps = async (probes) => skip || ((await backendGaps(probes, { serve: false })) ?? false);
const skipPreview = await gaps([
  ['preview_deepseek_config', { apiKey: '' }],
  ['preview_restore_backup', { backupName: '../x' }],
  ['describe_backups', {}],
  ['check_codex_config', {}],
  ['fix_codex_config', { ids: [] }],
]);
const skipLive = await gaps([
  ['test_provider_connection', {}],
  ['get_provider_balance', {}],
]);

/** The lines a diff region shows as added, each without its "+" marker. */
async function addedLines(region) {
  return region.locator('.diff-line.added .diff-text').allInnerTexts();
}

/** Expands every collapsed diff in `scope`, so that all their lines are on screen. */
async function expandDiff(scope) {
  const expand = scope.getByRole('button', { name: /^展开全部/ });
  // Each pressed button turns into "收起差异".
  while ((await expand.count()) > 0) await expand.first().click();
}

/**
 * Checks that every added line of a preview is in the file as written. A
 * line that carried the key is shown masked: its part before the mask, or its
 * TOML key, must begin a line of the file.
 */
function assertLinesWritten(lines, text, what) {
  const written = text.split('\n');
  assert.ok(lines.length > 0, `${what}: the preview added lines`);
  for (const line of lines) {
    const masked = line.match(/^(.*?)(?:•|…|\*{3})/);
    const secretKey = line.match(/^\s*([\w.-]*(?:token|key))\s*=/i);
    if (masked || secretKey) {
      const prefix = secretKey ? secretKey[1] : masked[1];
      assert.ok(written.some((w) => w.trimStart().startsWith(prefix.trimStart())), `${what}: a line starting ${prefix}`);
    } else {
      assert.ok(written.includes(line), `${what}: the previewed line ${JSON.stringify(line)} was written`);
    }
  }
}

describe('configuration page', { timeout: 240_000 }, () => {
  let world;
  let page;
  let problems;

  const summary = () => panel(page, '配置与恢复');
  /** The config.toml lines the DeepSeek preview showed as added. */
  let previewedToml = null;

  before(async () => {
    if (skip) return;
    world = await setUpWorld('config');
    ({ page, problems } = await world.openApp());
    await page.getByRole('button', { name: '配置', exact: true }).click();
  });
  after(async () => {
    await world?.close();
  });

  step('sets the permanent proxy and removes it again', async () => {
    const proxy = panel(page, '环境代理');
    await textContains(tile(page, '状态'), ['未设置', '未设置永久环境代理。']);
    const port = proxy.getByLabel('代理端口');
    assert.equal(await port.inputValue(), '7890');
    await port.fill('7891');
    await proxy.getByRole('button', { name: '永久设置 7891 环境代理' }).click();
    await textContains(proxy.getByRole('status').filter({ hasText: '新开的 Codex' }), '已永久设置环境代理端口 7891。新开的 Codex 会使用这个代理。');
    await textContains(tile(page, '状态'), ['已设置', '已永久设置环境代理端口 7891。']);
    await textContains(tile(page, '代理地址'), 'http://127.0.0.1:7891');

    const env = await world.readHomeFile('.codex/.env');
    assert.equal(
      env,
      ['# Codex network proxy', ...PROXY_VARIABLES.map((n) => `${n}=http://127.0.0.1:7891`)].join('\n') + '\n',
    );
    const plist = join(world.home, 'Library/LaunchAgents/bond.brelk.codex-proxy-env.plist');
    assert.ok(existsSync(plist), 'the LaunchAgent was written');
    const launchctl = world.platform.calls('launchctl');
    assert.deepEqual(launchctl.find((c) => c[0] === 'setenv'), ['setenv', 'HTTP_PROXY', 'http://127.0.0.1:7891']);
    assert.ok(launchctl.some((c) => c[0] === 'load' && c.at(-1) === plist));

    await proxy.getByRole('button', { name: '移除环境代理' }).click();
    await textContains(proxy.getByRole('status').filter({ hasText: '已移除' }), '已移除永久环境代理设置。');
    await textContains(tile(page, '状态'), '未设置');
    assert.equal(await world.readHomeFile('.codex/.env'), '# Codex network proxy\n');
    assert.equal(existsSync(plist), false, 'the LaunchAgent was removed');
    assert.ok(world.platform.calls('launchctl').some((c) => c[0] === 'unsetenv' && c[1] === 'all_proxy'));
    assert.deepEqual(pageProblems(problems), []);
  });

  step('shows a failed DeepSeek write in its panel and leaves the configuration alone', async () => {
    world.endpoints.route('/api-docs/codex-deepseek-setup.sh', (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<html>moved</html>');
    });
    try {
      const flow = panel(page, 'DeepSeek 官方 API');
      await flow.getByLabel('DeepSeek API Key').fill(DEEPSEEK_KEY);
      await flow.getByRole('button', { name: '一键配置 DeepSeek' }).click();
      await textContains(flow.getByRole('alert'), '没有在官方脚本中找到 models.json 模板。');
      assert.equal(await flow.getByLabel('DeepSeek API Key').inputValue(), DEEPSEEK_KEY);
      assert.equal(existsSync(join(world.codexHome, 'config.toml')), false);
    } finally {
      world.endpoints.reset();
    }
  });

  it('previews the DeepSeek write for a valid key, and nothing for a short one', { skip: skipPreview }, async () => {
    const flow = panel(page, 'DeepSeek 官方 API');
    const key = flow.getByLabel('DeepSeek API Key');
    await key.fill(DEEPSEEK_KEY.slice(0, 11));
    await new Promise((r) => setTimeout(r, 700));
    assert.equal(await flow.getByRole('heading', { name: /^预览差异/ }).count(), 0, 'no preview for a short key');

    await key.fill(DEEPSEEK_KEY);
    await openFileDiffs(flow);
    const toml = flow.getByRole('region', { name: 'config.toml 的差异' });
    await toml.waitFor();
    await flow.getByRole('region', { name: 'models.json 的差异' }).waitFor();
    await expandDiff(flow);
    previewedToml = await addedLines(toml);
    assert.ok(previewedToml.some((line) => /^model_provider\s*=\s*"deepseek"/.test(line)), previewedToml.join('\n'));
    await textContains(flow.locator('.diff-file').first(), '+');
    // The key is shown only in its own field.
    assert.equal((await page.evaluate(() => document.body.innerText)).includes(DEEPSEEK_KEY), false);
    // CODEX_E2E_SCREENSHOTS=DIR keeps a picture of the page with its preview.
    if (process.env.CODEX_E2E_SCREENSHOTS) {
      mkdirSync(process.env.CODEX_E2E_SCREENSHOTS, { recursive: true });
      await page.screenshot({ path: join(process.env.CODEX_E2E_SCREENSHOTS, 'config-preview.png'), fullPage: true });
    }
    assert.equal(existsSync(join(world.codexHome, 'config.toml')), false, 'a preview writes nothing');
    assert.deepEqual(pageProblems(problems), []);
  });

  step('configures the DeepSeek line and writes config.toml and models.json', async () => {
    const flow = panel(page, 'DeepSeek 官方 API');
    await flow.getByRole('button', { name: '打开 API Key 页面' }).click();
    await eventually(() => world.platform.calls('open').some((c) => c.at(-1) === `${world.endpoints.origin}/api_keys`), {
      message: 'the API-keys page was opened',
    });

    const key = flow.getByLabel('DeepSeek API Key');
    await key.fill(DEEPSEEK_KEY);
    await flow.getByRole('button', { name: '显示密钥' }).click();
    assert.equal(await key.getAttribute('type'), 'text');
    const refreshes = await refreshCount(page);
    await key.press('Enter');
    // A successful write refreshes; the page then comes back as it was left.
    await waitForRefreshAfter(page, refreshes);
    await textContains(panel(page, 'DeepSeek 官方 API'), 'DeepSeek 配置已写入，并已重新读取配置文件。');
    assert.equal(await panel(page, 'DeepSeek 官方 API').getByLabel('DeepSeek API Key').inputValue(), '');
    await textContains(detailRow(summary(), '当前线路'), 'DeepSeek 官方');
    await textContains(detailRow(summary(), '当前模型'), 'deepseek-v4-flash');

    const toml = await world.readHomeFile('.codex/config.toml');
    assert.match(toml, /^model_provider\s*=\s*"deepseek"/m);
    assert.match(toml, /^model\s*=\s*"deepseek-v4-flash"/m);
    assert.ok(toml.includes(DEEPSEEK_KEY), 'the key is in config.toml');
    assert.equal(statSync(join(world.codexHome, 'config.toml')).mode & 0o777, 0o600);
    assert.equal(await world.readHomeFile('.codex/models.json'), MODELS_JSON.trim());
    if (previewedToml) assertLinesWritten(previewedToml, toml, 'config.toml');
    // The preview was of this write: it is taken down once the key is emptied.
    assert.equal(await panel(page, 'DeepSeek 官方 API').getByRole('heading', { name: /^预览差异/ }).count(), 0);
    assert.deepEqual(pageProblems(problems), []);
  });

  step('reads the relay models and configures the NewAPI line', async () => {
    // Backups are named to the second: keep this one apart from the last.
    await new Promise((r) => setTimeout(r, 1100));
    await page.getByRole('tab', { name: 'NewAPI 中转' }).click();
    await textContains(tile(page, '实例'), ['E2E Relay', 'v0.9.9-e2e']);
    await textContains(tile(page, '密码登录'), ['已开启', '未要求验证码']);
    await textContains(tile(page, '额度规则'), ['USD', 'quota_per_unit: 500000']);

    const flow = panel(page, 'NewAPI 国内中转');
    await flow.getByLabel('NewAPI Token').fill(RELAY_TOKEN);
    await flow.getByRole('button', { name: '读取可用模型' }).click();
    const model = flow.getByLabel('模型');
    await model.waitFor();
    assert.deepEqual(await model.locator('option').allInnerTexts(), RELAY_MODELS);
    assert.equal(await model.inputValue(), RELAY_MODELS[0]);
    assert.ok(world.endpoints.requests.some((r) => r.path === '/v1/models' && r.authorization === `Bearer ${RELAY_TOKEN}`));

    await model.selectOption('claude-sonnet');
    const refreshes = await refreshCount(page);
    await flow.getByRole('button', { name: '一键配置中转' }).click();
    await waitForRefreshAfter(page, refreshes);
    await textContains(panel(page, 'NewAPI 国内中转'), 'NewAPI 配置已写入，并已重新读取配置文件。');
    // The page came back as it was left: the NewAPI tab, the list, the choice.
    assert.equal(await page.getByRole('tab', { name: 'NewAPI 中转' }).getAttribute('aria-selected'), 'true');
    assert.equal(await panel(page, 'NewAPI 国内中转').getByLabel('NewAPI Token').inputValue(), '');
    assert.equal(await panel(page, 'NewAPI 国内中转').getByLabel('模型').inputValue(), 'claude-sonnet');
    await textContains(detailRow(summary(), '当前线路'), 'NewAPI 中转');

    const toml = await world.readHomeFile('.codex/config.toml');
    assert.match(toml, /^model_provider\s*=\s*"newapi"/m);
    assert.match(toml, /^model\s*=\s*"claude-sonnet"/m);
    assert.ok(toml.includes(`${world.endpoints.origin}/v1`), 'the relay API base is in config.toml');
    assert.equal(await world.readHomeFile('.codex/models.json'), MODELS_JSON.trim(), 'models.json untouched');
    assert.deepEqual(pageProblems(problems), []);
  });

  step('restores the newest backup once the restore is confirmed', async () => {
    const restoreButtons = summary().getByRole('button', { name: /^恢复 / });
    await eventually(async () => (await restoreButtons.count()) >= 2, { message: 'the backups listed' });
    // Newest first: the backup taken just before the NewAPI write.
    await restoreButtons.first().click();
    // The restore asks first, with its preview in view; nothing is written yet.
    assert.match(await world.readHomeFile('.codex/config.toml'), /^model_provider\s*=\s*"newapi"/m);
    await summary().getByRole('button', { name: '确认恢复' }).click();
    await textContains(summary().getByRole('status').filter({ hasText: '已恢复' }), '已恢复所选备份。');
    await textContains(detailRow(summary(), '当前线路'), 'DeepSeek 官方');
    const toml = await world.readHomeFile('.codex/config.toml');
    assert.match(toml, /^model_provider\s*=\s*"deepseek"/m);
    assert.deepEqual(pageProblems(problems), []);
  });

  step('takes a write\'s notice down after a restore, and the restore\'s after the next write', async () => {
    // The restore above came after the NewAPI write: its notice no longer holds.
    await textContains(summary().getByRole('status').filter({ hasText: '已恢复' }), '已恢复所选备份。');
    await eventually(
      async () => (await panel(page, 'NewAPI 国内中转').getByText('NewAPI 配置已写入，并已重新读取配置文件。').count()) === 0,
      { message: 'the NewAPI notice gone' },
    );

    // Backups are named to the second: keep this one apart from the last.
    await new Promise((r) => setTimeout(r, 1100));
    await page.getByRole('tab', { name: 'DeepSeek 官方' }).click();
    const flow = panel(page, 'DeepSeek 官方 API');
    await flow.getByLabel('DeepSeek API Key').fill(DEEPSEEK_KEY);
    const refreshes = await refreshCount(page);
    await flow.getByRole('button', { name: '一键配置 DeepSeek' }).click();
    await waitForRefreshAfter(page, refreshes);
    await textContains(panel(page, 'DeepSeek 官方 API'), 'DeepSeek 配置已写入，并已重新读取配置文件。');
    assert.equal(await summary().getByText('已恢复所选备份。').count(), 0);
    await textContains(detailRow(summary(), '当前线路'), 'DeepSeek 官方');
    // The pressed button turned disabled with the key emptied; focus stayed on the form.
    assert.equal(await page.evaluate(() => document.activeElement === document.body), false);
    assert.deepEqual(pageProblems(problems), []);
  });

  it('tests the active line on demand and shows its balance', { skip: skipLive }, async () => {
    await textContains(detailRow(summary(), '当前线路'), 'DeepSeek 官方');
    await textContains(summary().locator('.balance-line'), '余额 ¥12.34');
    const before = world.endpoints.requests.filter((r) => r.path === '/responses').length;
    assert.equal(before, 0, 'no test runs on load or refresh');

    await summary().getByRole('button', { name: '测试连接' }).click();
    const result = summary().locator('.connection-result[aria-live="polite"]');
    const text = await textContains(result, '可用 · 首字');
    assert.match(text, /可用 · 首字 \d+ ms/);
    const sent = world.endpoints.requests.filter((r) => r.path === '/responses');
    assert.equal(sent.length, 1);
    assert.equal(sent[0].method, 'POST');
    assert.equal(sent[0].authorization, `Bearer ${DEEPSEEK_KEY}`);
    assert.ok(world.endpoints.requests.some((r) => r.path === '/user/balance'), 'the balance was read');
    if (process.env.CODEX_E2E_SCREENSHOTS) {
      await summary().screenshot({ path: join(process.env.CODEX_E2E_SCREENSHOTS, 'config-summary.png') });
    }

    // A refused key: the diagnosis, as a warning.
    world.endpoints.route('/responses', (req, res) => {
      res.writeHead(401, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ error: { message: 'Authentication Fails (no such user)', type: 'authentication_error' } }));
    });
    try {
      await summary().getByRole('button', { name: '测试连接' }).click();
      await eventually(async () => (await result.locator('.notice.warning').count()) === 1, {
        message: 'the failed test shown as a warning',
      });
      assert.equal((await result.innerText()).includes('可用'), false);
    } finally {
      world.endpoints.reset();
    }
    assert.deepEqual(pageProblems(problems), []);
  });

  it('previews a backup before restoring it, and restores what it showed', { skip: skipPreview }, async () => {
    // Move to the NewAPI line: the backup taken first holds the DeepSeek line.
    await new Promise((r) => setTimeout(r, 1100));
    await page.getByRole('tab', { name: 'NewAPI 中转' }).click();
    const relay = panel(page, 'NewAPI 国内中转');
    await relay.getByLabel('NewAPI Token').fill(RELAY_TOKEN);
    await relay.getByRole('button', { name: '读取可用模型' }).click();
    await relay.getByLabel('模型').waitFor();
    const refreshes = await refreshCount(page);
    await relay.getByRole('button', { name: '一键配置中转' }).click();
    await waitForRefreshAfter(page, refreshes);
    await textContains(detailRow(summary(), '当前线路'), 'NewAPI 中转');

    // Labelled by when each was taken and the line it holds, newest first,
    // once the descriptions (asked for after the refresh) have come back.
    const row = summary().locator('.backup-row').first();
    const readable = /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} · 备份内容：DeepSeek 官方 \/ deepseek-v4-flash$/;
    const label = await eventually(
      async () => {
        const text = await row.locator('.backup-label').innerText();
        return readable.test(text) ? text : false;
      },
      { message: 'the newest backup labelled by its time and line' },
    );
    const toggle = row.getByRole('button', { name: `预览 ${label}` });
    assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
    await toggle.click();
    assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
    await openFileDiffs(row);
    const region = row.getByRole('region', { name: 'config.toml 的差异' });
    await region.waitFor();
    await expandDiff(row);
    const lines = await addedLines(region);
    assert.ok(lines.some((line) => /^model_provider\s*=\s*"deepseek"/.test(line)), lines.join('\n'));
    assert.match(await world.readHomeFile('.codex/config.toml'), /^model_provider\s*=\s*"newapi"/m, 'a preview restores nothing');

    await new Promise((r) => setTimeout(r, 1100));
    await row.getByRole('button', { name: `恢复 ${label}` }).click();
    await summary().getByRole('button', { name: '确认恢复' }).click();
    await textContains(summary().getByRole('status').filter({ hasText: '已恢复' }), '已恢复所选备份。');
    await textContains(detailRow(summary(), '当前线路'), 'DeepSeek 官方');
    assertLinesWritten(lines, await world.readHomeFile('.codex/config.toml'), 'restored config.toml');
    assert.deepEqual(pageProblems(problems), []);
  });

  it('finds wire_api = "chat" in the check and fixes it with 修复', { skip: skipPreview }, async () => {
    const check = summary().getByRole('region', { name: '配置检查' });
    const file = join(world.codexHome, 'config.toml');
    const written = await world.readHomeFile('.codex/config.toml');
    assert.match(written, /^wire_api\s*=\s*"responses"/m);
    writeFileSync(file, written.replace(/^wire_api\s*=\s*"responses"/m, 'wire_api = "chat"'), { mode: 0o600 });

    await new Promise((r) => setTimeout(r, 1100));
    const refreshes = await refreshCount(page);
    await page.getByRole('button', { name: '刷新状态' }).click();
    await waitForRefreshAfter(page, refreshes);
    const finding = summary()
      .locator('.finding-row')
      .filter({ hasText: /wire_api|chat/ })
      .filter({ has: page.getByRole('button', { name: /^修复：/ }) });
    await finding.first().waitFor();
    await textContains(finding.first(), '错误');

    // Every finding's control sits on one line, at the default and the
    // smallest window size.
    const linesOfEachButton = () =>
      check.locator('.finding-action button').evaluateAll((buttons) =>
        buttons.map((button) => {
          const range = document.createRange();
          range.selectNodeContents(button);
          return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
        }),
      );
    const viewport = await page.viewportSize();
    for (const size of [viewport, { width: 860, height: 620 }]) {
      await page.setViewportSize(size);
      const lines = await linesOfEachButton();
      assert.ok(lines.length > 0 && lines.every((n) => n === 1), `修复 on one line at ${size.width}: ${lines}`);
    }
    await page.setViewportSize(viewport);

    // 修复 shows the fix's diff and asks; only 确认修复 writes.
    await finding.first().getByRole('button', { name: /^修复：/ }).click();
    const fixPreview = finding.first().locator('.preview-panel');
    await textContains(fixPreview, '修复后的差异');
    await openFileDiffs(fixPreview);
    await textContains(fixPreview, 'responses');
    assert.match(await world.readHomeFile('.codex/config.toml'), /^wire_api\s*=\s*"chat"/m, 'nothing written before 确认修复');
    const confirm = finding.first().getByRole('button', { name: '确认修复' });
    await eventually(async () => (await confirm.getAttribute('aria-disabled')) === 'false', { message: 'the preview ready' });
    await confirm.click();
    await eventually(async () => (await finding.count()) === 0, { message: 'the finding gone after the fix' });
    const fixed = await world.readHomeFile('.codex/config.toml');
    assert.doesNotMatch(fixed, /^wire_api\s*=\s*"chat"/m);
    assert.match(fixed, /^wire_api\s*=\s*"responses"/m);
    await textContains(check, '未发现问题');
    assert.deepEqual(pageProblems(problems), []);
  });
});
