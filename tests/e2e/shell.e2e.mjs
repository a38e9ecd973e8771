// The page frame against the real backend: the document under its security
// policy, the first refresh, the two provider lines, a failing refresh, the
// narrow layout, and the page without the desktop bridge.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { backendGaps, REFRESH_PROBES } from './support/backendProbe.mjs';
import { servePlainPage, PAGE_CSP } from './support/pagePreview.mjs';
import { detailRow, eventually, pageProblems, textContains, tile } from './support/expect.mjs';
import { launchBrowser } from './support/browser.mjs';
import { setUpWorld, waitForIdle } from './support/world.mjs';
import { ENGINE, onlyIn } from './support/engine.mjs';

const CHECK_NAMES = ['Codex 快捷下载源', 'DeepSeek API', 'DeepSeek 配置脚本', 'NewAPI', 'Codex 安装包'];

// Steps run only when the backend has what they need; otherwise each one is
// reported as skipped with the reason.
const skip = (await backendGaps(REFRESH_PROBES)) ?? false;
const step = (name, fn) => it(name, { skip }, fn);

describe('page shell', { timeout: 180_000 }, () => {
  let world;
  let page;
  let problems;

  before(async () => {
    if (skip) return;
    world = await setUpWorld('shell');
  });
  after(async () => {
    await world?.close();
  });

  step('loads under the security policy and shows the first refresh without console errors', async () => {
    const opened = await world.openApp();
    ({ page, problems } = opened);
    // The policy as sent (the window's scheme answers are not visible to
    // WebDriver), and in force: an inline script added later does not run.
    if (opened.response) {
      const csp = opened.response.headers()['content-security-policy'] ?? '';
      assert.ok(csp.startsWith(PAGE_CSP), `content security policy: ${csp}`);
    }

    assert.equal(await page.title(), 'Codex 安装与配置助手');
    assert.equal(await page.locator('html').getAttribute('lang'), 'zh-CN');
    assert.equal(await page.locator('#root').count(), 1);

    await textContains(tile(page, '系统'), ['macOS 14.5', 'aarch64 · 当前系统在首版支持范围内。']);
    await textContains(tile(page, 'Codex'), ['未检测到', '尚未找到可执行文件']);
    await textContains(tile(page, '配置目录'), ['可写入', `${world.home}/.codex`]);
    await textContains(tile(page, '网络'), ['可访问服务', CHECK_NAMES.join('、')]);
    await textContains(page.locator('.flow-row').first(), '未检测到 Codex，已按当前系统预选桌面安装包。');
    assert.match(await tile(page, '系统').getAttribute('class'), /\bok\b/);
    assert.deepEqual(problems, []);

    const blocked = await page.evaluate(
      () =>
        new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective), { once: true });
          const script = document.createElement('script');
          script.textContent = 'window.__e2eInlineRan = true;';
          document.head.append(script);
          script.remove();
          setTimeout(() => resolve(window.__e2eInlineRan ? 'ran' : 'no report'), 2000);
        }),
    );
    assert.match(blocked, /^script-src/, 'an inline script is refused by the policy in force');
    // The engine's report of that refusal is not a fault of the page.
    await eventually(() => ENGINE === 'webkit' || problems.some((p) => p.includes('Content Security Policy')), {
      message: "the browser's report of the refused script",
    });
    for (let i = problems.length - 1; i >= 0; i -= 1) if (problems[i].includes('Content Security Policy')) problems.splice(i, 1);
  });

  step('shows the two provider lines with their facts', async () => {
    await page.getByRole('button', { name: '配置', exact: true }).click();
    assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), '配置 Codex');
    const tabs = page.getByRole('tab');
    assert.deepEqual(await tabs.allInnerTexts(), ['DeepSeek 官方', 'NewAPI 中转']);
    const facts = page.locator('.provider-facts');
    await textContains(detailRow(facts, '服务地址'), `${world.endpoints.origin}/`);
    await textContains(detailRow(facts, '默认模型'), 'deepseek-v4-flash');
    await textContains(facts, ['2026-08-03', '写入 models.json 官方模型目录']);

    await page.getByRole('tab', { name: 'NewAPI 中转' }).click();
    await textContains(detailRow(facts, '服务地址'), `${world.endpoints.origin}/v1`);
    await textContains(detailRow(facts, '默认模型'), '由服务端模型列表决定');
    await textContains(facts, '固定 HTTPS 域名');
    assert.deepEqual(problems, []);
  });

  step('shows the error notice of a failing refresh call and keeps the earlier data', async () => {
    await page.getByRole('button', { name: '安装', exact: true }).click();
    // The relay answers 200 with a body that is not JSON: get_newapi_status fails.
    world.endpoints.route('/api/status', (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<html>maintenance</html>');
    });
    await page.getByRole('button', { name: '刷新状态' }).click();
    const alert = page.getByRole('alert');
    await textContains(alert, '网络请求没有完成。');
    await waitForIdle(page);
    await textContains(tile(page, '系统'), 'macOS 14.5');

    world.endpoints.reset();
    await page.getByRole('button', { name: '刷新状态' }).click();
    await waitForIdle(page);
    await alert.waitFor({ state: 'detached' });
    assert.deepEqual(pageProblems(problems), []);
  });

  step('lays the shell out in one column at 900 pixels', async () => {
    await page.setViewportSize({ width: 900, height: 760 });
    const sidebar = await page.getByRole('complementary', { name: '一级任务' }).boundingBox();
    const workspace = await page.locator('main.workspace').boundingBox();
    assert.ok(sidebar && workspace);
    assert.ok(workspace.y >= sidebar.y + sidebar.height - 1, 'the sidebar sits above the workspace');
    assert.ok(Math.abs(workspace.x - sidebar.x) < 1, 'both start at the left edge');
    assert.equal(await page.locator('.sidebar-note').isVisible(), false);
    const install = await page.getByRole('button', { name: '安装', exact: true }).boundingBox();
    const config = await page.getByRole('button', { name: '配置', exact: true }).boundingBox();
    assert.ok(install && config && Math.abs(install.y - config.y) < 1, 'navigation in a row');
    const panels = await page.locator('.page-grid > .panel').evaluateAll((els) =>
      els.map((el) => Math.round(el.getBoundingClientRect().x)),
    );
    assert.equal(new Set(panels).size, 1, `panels in one column: ${panels}`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `no horizontal scrolling (overflow ${overflow})`);

    await page.setViewportSize({ width: 1080, height: 760 });
    const wideSidebar = await page.getByRole('complementary', { name: '一级任务' }).boundingBox();
    const wideWorkspace = await page.locator('main.workspace').boundingBox();
    assert.ok(wideSidebar && wideWorkspace && wideWorkspace.x >= wideSidebar.x + wideSidebar.width - 1);
    assert.equal(Math.round(wideSidebar.width), 236);
  });

  it('shortens every animation and transition when the user prefers reduced motion', {
    skip: skip || onlyIn('chromium', 'WebDriver has no way to emulate prefers-reduced-motion; the window follows the desktop setting'),
  }, async () => {
    const timings = () =>
      page.evaluate(() => {
        const probe = document.createElement('span');
        probe.className = 'spin';
        document.body.append(probe);
        const spin = getComputedStyle(probe).animationDuration;
        probe.remove();
        const nav = [...new Set(getComputedStyle(document.querySelector('.nav-button')).transitionDuration.split(', '))];
        return { spin, nav };
      });
    assert.deepEqual(await timings(), { spin: '0.9s', nav: ['0.18s'] });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.deepEqual(await timings(), { spin: '0.001s', nav: ['0.001s'] });
    await page.emulateMedia({ reducedMotion: 'no-preference' });
  });
});

// A page opened in an ordinary browser: the real window always has its bridge.
const plainSkip = onlyIn('chromium', 'the page without the desktop bridge is the browser preview; the window always has its bridge');

describe('page without the desktop bridge', { timeout: 120_000 }, () => {
  let browser;
  before(async () => {
    if (plainSkip) return;
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it('opened without the desktop bridge shows the desktop_runtime_required message', { skip: plainSkip }, async () => {
    const preview = await servePlainPage();
    try {
      const { page: plain, problems: plainProblems } = await browser.newPage();
      await plain.goto(preview.url);
      await textContains(plain.getByRole('alert'), '请通过桌面运行方式打开应用，浏览器预览只能查看界面。');
      await textContains(plain.locator('.notice.blocked'), '暂时无法读取电脑状态');
      assert.deepEqual(plainProblems, []);
      await plain.close();
    } finally {
      await preview.close();
    }
  });
});
