// The installed Codex's verdict on what the page writes: the real Codex CLI
// the tests pin (tests/codex-cli) is put where detection finds it, the NewAPI
// flow writes a configuration it loads, then one it refuses, the refusal's
// "恢复写入前的备份" restores the backup the write took (after its preview
// and confirmation), and the configuration check reports the refusal in
// Codex's own words.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { json, RELAY_MODELS, RELAY_TOKEN } from './support/endpoints.mjs';
import { detailRow, eventually, openFileDiffs, pageProblems, panel, textContains } from './support/expect.mjs';
import { backendGaps, REFRESH_PROBES } from './support/backendProbe.mjs';
import { REPO } from './support/devTool.mjs';
import { refreshCount, setUpWorld, waitForRefreshAfter } from './support/world.mjs';
import { onlyIn } from './support/engine.mjs';

// The Codex under test: the pinned one, or CXA_CODEX_CLI's.
const CODEX_CLI = process.env.CXA_CODEX_CLI || join(REPO, 'tests/codex-cli/node_modules/.bin/codex');
const CODEX_VERSION = execFileSync(CODEX_CLI, ['--version'], { encoding: 'utf8' }).trim().split(' ').pop();
const MODEL = 'gpt-5.5';
const OTHER_MODEL = 'claude-sonnet';
// What Codex says of a setting it no longer takes.
const UNTRUSTED = 'approval_policy = "untrusted"';
const CODEX_REFUSAL = 'approval_policy = "untrusted" is no longer supported; remove this setting';

const ACCEPTED = `Codex ${CODEX_VERSION} 已确认可以加载此配置。`;
const REFUSED = `Codex ${CODEX_VERSION} 无法加载此配置：`;
const JUDGE = `由 Codex ${CODEX_VERSION} 检查`;
const CHECK_REFUSAL = `已安装的 Codex ${CODEX_VERSION} 拒绝加载这个配置：`;

// Every picture is kept in build/screenshots (beside `make screenshot`'s), and
// also in CODEX_E2E_SCREENSHOTS=DIR when that is set.
const PICTURE_DIRS = [join(REPO, 'build/screenshots'), process.env.CODEX_E2E_SCREENSHOTS].filter(Boolean);

async function keepPicture(locator, name) {
  await locator.scrollIntoViewIfNeeded();
  for (const dir of PICTURE_DIRS) {
    mkdirSync(dir, { recursive: true });
    await locator.screenshot({ path: join(dir, `${name}.png`) });
  }
}

// Steps run only when the backend has what they need; otherwise each one is
// reported as skipped with the reason.
const skip =
  (await backendGaps([
    ...REFRESH_PROBES,
    ['list_newapi_models', { token: '' }],
    ['write_newapi_config', { token: '', model: '' }],
    ['restore_backup', { backupName: '../x' }],
  ])) ?? false;
const skipCheck =
  skip ||
  // The steps read the backend's answers as they cross the developer tool's
  // HTTP bridge; the window's bridge is a frozen object over a message
  // handler, with nothing a test can watch from outside.
  onlyIn('chromium', "the backend's answers are read off the developer tool's HTTP bridge, which the window does not use") ||
  ((await backendGaps(
    [
      ['preview_restore_backup', { backupName: '../x' }],
      ['describe_backups', {}],
      ['check_codex_config', {}],
    ],
    { serve: false },
  )) ??
    false);
const step = (name, fn) => it(name, { skip: skipCheck }, fn);

/**
 * The backend's answers to the page, newest last, as the page received them
 * over the developer tool's bridge: `{command, args, answer}`.
 */
function recordAnswers(page) {
  const answers = [];
  page.on('response', (response) => {
    if (!response.url().endsWith('/__bridge/invoke')) return;
    let call;
    try {
      call = JSON.parse(response.request().postData() ?? '');
    } catch {
      return;
    }
    response
      .json()
      .then((answer) => answers.push({ command: call.command, args: call.args, answer }))
      .catch(() => {});
  });
  return answers;
}

/** The newest successful answer to `command` after `seen` answers had come in. */
async function answerAfter(answers, command, seen, message) {
  return eventually(
    () => {
      const found = answers.slice(seen).filter((a) => a.command === command && a.answer?.ok);
      return found.length > 0 ? found.at(-1).answer.value : false;
    },
    { message: message ?? `an answer to ${command}` },
  );
}

describe('the installed Codex judges each configuration write', { timeout: 240_000 }, () => {
  let world;
  let page;
  let problems;
  let answers;
  let codexPath;
  /** How many answers had come in when the restore was confirmed. */
  let restoreAsked = 0;

  const relay = () => panel(page, 'NewAPI 国内中转');
  const summary = () => panel(page, '配置与恢复');
  const check = () => summary().getByRole('region', { name: '配置检查' });

  /** Reads the relay's models with the token and writes the NewAPI line with `model`. */
  async function writeRelay(model) {
    const flow = relay();
    await flow.getByLabel('NewAPI Token').fill(RELAY_TOKEN);
    const read = flow.getByRole('button', { name: '读取可用模型' });
    const listed = answers.length;
    await read.click();
    // A list that comes in sets the first model: choose once it has.
    const offered = await answerAfter(answers, 'list_newapi_models', listed);
    assert.ok(JSON.stringify(offered).includes(`"${model}"`), `${model} offered by the relay`);
    await read.and(page.locator(':enabled')).waitFor();
    const select = flow.getByLabel('模型');
    await select.selectOption(model);
    assert.equal(await select.inputValue(), model);
    const seen = answers.length;
    const refreshes = await refreshCount(page);
    await flow.getByRole('button', { name: '一键配置中转' }).click();
    await waitForRefreshAfter(page, refreshes);
    await textContains(relay(), 'NewAPI 配置已写入，并已重新读取配置文件。');
    return answerAfter(answers, 'write_newapi_config', seen);
  }

  before(async () => {
    if (skipCheck) return;
    // The real Codex, not a stand-in: its verdict is what is under test.
    assert.ok(
      existsSync(CODEX_CLI),
      `${CODEX_CLI} is missing: run scripts/bootstrap (it installs the pinned Codex CLI from tests/codex-cli)`,
    );
    world = await setUpWorld('verification');
    codexPath = join(world.home, '.local/bin/codex');
    mkdirSync(join(world.home, '.local/bin'), { recursive: true });
    symlinkSync(CODEX_CLI, codexPath);
    // The relay also offers the model the configuration names.
    world.endpoints.route('/v1/models', (req, res) => {
      if (req.headers.authorization !== `Bearer ${RELAY_TOKEN}`) {
        json(res, 401, { success: false, message: 'invalid token' });
        return;
      }
      json(res, 200, { object: 'list', data: [MODEL, ...RELAY_MODELS].map((id) => ({ id, object: 'model' })) });
    });
    ({ page, problems } = await world.openApp());
    answers = recordAnswers(page);
    await page.getByRole('button', { name: '配置', exact: true }).click();
    await page.getByRole('tab', { name: 'NewAPI 中转' }).click();
  });
  after(async () => {
    await world?.close();
  });

  step('confirms that the installed Codex loads the NewAPI configuration just written', async () => {
    const seenChecks = answers.length;
    const written = await writeRelay(MODEL);
    assert.deepEqual(
      written.verification,
      { codexPath, codexVersion: CODEX_VERSION, accepted: true, message: '', status: 'accepted', warnings: [] },
      'the write asked the Codex found at ~/.local/bin/codex, which loaded the file',
    );
    const toml = await world.readHomeFile('.codex/config.toml');
    assert.match(toml, /^model_provider\s*=\s*"newapi"/m);
    assert.match(toml, new RegExp(`^model\\s*=\\s*"${MODEL.replace('.', '\\.')}"`, 'm'));

    const line = relay().locator('.verification');
    await textContains(line.getByRole('status'), ACCEPTED);
    assert.equal(await line.locator('.verification-path').innerText(), codexPath);
    assert.equal(await line.getByRole('alert').count(), 0);
    assert.equal(await line.getByRole('button', { name: '恢复写入前的备份' }).count(), 0, 'nothing to put back');
    await keepPicture(relay(), 'verification-accepted');

    // The check of the new state: Codex was asked and raised nothing.
    const checked = await answerAfter(answers, 'check_codex_config', seenChecks, 'the check of the written file');
    assert.equal(checked.verification?.accepted, true);
    assert.equal(checked.findings.some((f) => f.id === 'codex-refuses'), false, JSON.stringify(checked.findings));
    await textContains(check().locator('.check-judge'), [JUDGE, codexPath]);
    assert.deepEqual(pageProblems(problems), []);
  });

  step('shows Codex refusing a write and restores the backup the write took once confirmed', async () => {
    const file = join(world.codexHome, 'config.toml');
    const untrusted = `${UNTRUSTED}\n${await world.readHomeFile('.codex/config.toml')}`;
    writeFileSync(file, untrusted, { mode: 0o600 });

    // Backups are named to the second: keep this one apart from the last.
    await new Promise((r) => setTimeout(r, 1100));
    const written = await writeRelay(OTHER_MODEL);
    assert.equal(written.verification?.accepted, false, JSON.stringify(written.verification));
    assert.ok(written.verification.message.includes(CODEX_REFUSAL), written.verification.message);
    assert.ok(written.backup?.name, 'the write took a backup');
    const changed = await world.readHomeFile('.codex/config.toml');
    assert.match(changed, /^approval_policy\s*=\s*"untrusted"/m, 'the write kept the setting Codex refuses');
    assert.match(changed, new RegExp(`^model\\s*=\\s*"${OTHER_MODEL}"`, 'm'));

    const line = relay().locator('.verification');
    const refusal = await textContains(line.getByRole('alert'), [REFUSED, CODEX_REFUSAL]);
    assert.ok(!refusal.includes(RELAY_TOKEN), 'the token stays out of Codex\'s words');
    assert.equal(await line.locator('.verification-path').innerText(), codexPath);
    assert.equal(await line.getByRole('status').count(), 0);
    const offer = line.getByRole('button', { name: '恢复写入前的备份' });
    await offer.waitFor();
    await keepPicture(relay(), 'verification-refused');

    await new Promise((r) => setTimeout(r, 1100));
    await offer.click();
    // The restore asks first, with what it would change in view.
    const row = summary().locator('.backup-row').filter({ has: page.locator('.restore-confirm') });
    const confirm = row.getByRole('button', { name: '确认恢复' });
    await confirm.waitFor();
    assert.equal(await row.count(), 1, 'one restore awaits confirmation');
    await row.getByRole('heading', { name: /^恢复后的差异/ }).waitFor();
    await openFileDiffs(row);
    await textContains(row.locator('.diff-file').first(), `model = "${MODEL}"`);
    assert.equal(await world.readHomeFile('.codex/config.toml'), changed, 'nothing restored before the confirmation');

    const seen = answers.length;
    restoreAsked = seen;
    await confirm.click();
    await textContains(summary().getByRole('status').filter({ hasText: '已恢复' }), '已恢复所选备份。');
    const restored = await answerAfter(answers, 'restore_backup', seen);
    assert.equal(await world.readHomeFile('.codex/config.toml'), untrusted, 'the file as it was before the write');
    await textContains(detailRow(summary(), '当前模型'), MODEL);

    // The restore was judged too: the file it put back still has the setting Codex refuses.
    assert.equal(restored.verification?.accepted, false, JSON.stringify(restored.verification));
    assert.ok(restored.verification.message.includes(CODEX_REFUSAL), restored.verification.message);
    const restoreLine = summary().locator('.restore-outcome .verification');
    await textContains(restoreLine.getByRole('alert'), [REFUSED, CODEX_REFUSAL]);
    assert.equal(await restoreLine.locator('.verification-path').innerText(), codexPath);
    assert.deepEqual(pageProblems(problems), []);
  });

  step('reports Codex\'s refusal in the configuration check, saying which Codex checked', async () => {
    // The newest check, of the file the restore put back.
    const checked = await eventually(
      () => {
        const checks = answers.slice(restoreAsked).filter((a) => a.command === 'check_codex_config' && a.answer?.ok);
        const last = checks.at(-1)?.answer.value;
        return last?.findings.some((f) => f.id === 'codex-refuses') ? last : false;
      },
      { message: 'a check of the restored file with the codex-refuses finding' },
    );
    const finding = checked.findings.find((f) => f.id === 'codex-refuses');
    assert.equal(finding.severity, 'error');
    assert.equal(finding.fixable, false);
    assert.ok(finding.message.includes(CODEX_REFUSAL), finding.message);
    assert.deepEqual(checked.verification, {
      codexPath,
      codexVersion: CODEX_VERSION,
      accepted: false,
      message: checked.verification.message,
      status: 'refused',
      warnings: [],
    });

    const row = check().locator('.finding-row.error').filter({ hasText: CHECK_REFUSAL });
    await textContains(row, ['错误', CHECK_REFUSAL, CODEX_REFUSAL]);
    assert.equal(await row.getByRole('button', { name: /^修复：/ }).count(), 0, 'Codex\'s refusal has no fix of its own');
    await textContains(check().locator('.check-judge'), [JUDGE, codexPath]);
    await keepPicture(check(), 'verification-check');
    assert.deepEqual(pageProblems(problems), []);
  });
});
