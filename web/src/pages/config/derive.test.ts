import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type {
  BackupDescription,
  BalanceResult,
  CodexVerification,
  ConfigPreview,
  ConnectionTestResult,
  WriteResult,
} from '../../api/types';
import {
  configPreview,
  configState,
  connectionTest,
  providerBalance,
  sessionSwitch,
  verification,
  writeResult,
} from '../../test/fixtures';
import {
  activeLineText,
  backupLabel,
  balanceNotes,
  balanceText,
  connectionFailure,
  connectionText,
  fixHeadline,
  formatAmount,
  localTimeText,
  SECRET_MASK,
  verdictText,
  withoutSecret,
  type FixHeadline,
  type VerdictText,
} from './derive';

describe('formatAmount and balanceText', () => {
  it.each([
    ['CNY', '12.34', '¥12.34'],
    ['cny', '12.34', '¥12.34'],
    ['USD', '5.00', '$5.00'],
    ['EUR', '3.10', 'EUR 3.10'],
    ['', '7', '7'],
  ])('%s %s is %s', (currency, amount, text) => {
    expect(formatAmount(currency, amount)).toBe(text);
  });

  const cny = { currency: 'CNY', total: '50.00', granted: '0.00', toppedUp: '50.00', available: '50.00' };
  const usd = { currency: 'USD', total: '0.00', granted: '0.00', toppedUp: '0.00', available: '0.00' };

  it.each<[string, Partial<BalanceResult>, string]>([
    ['one currency', {}, '余额 ¥12.34'],
    ['every non-zero currency', { currencies: [usd, cny, { ...cny, currency: 'EUR', available: '3.10' }] }, '余额 ¥50.00 · EUR 3.10'],
    ['zero everywhere: the top line', { currency: 'USD', available: '0.00', currencies: [usd] }, '余额 $0.00'],
    ['no currency at all', { currency: null, available: null, total: null, currencies: [] }, '余额不可用'],
    ['unlimited', { unlimited: true, currency: null, available: null, total: null, currencies: [] }, '余额 不限额度'],
    [
      'raw quota',
      { currency: 'TOKENS', available: '500000', currencies: [{ ...usd, currency: 'TOKENS', available: '500000' }] },
      '余额 500000 额度单位',
    ],
  ])('%s', (_name, overrides, text) => {
    expect(balanceText(providerBalance(overrides))).toBe(text);
  });
});

describe('balance notes', () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = 'Asia/Shanghai';
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  const relay = (overrides: Partial<BalanceResult>) =>
    providerBalance({ provider: 'newapi', currency: 'USD', used: '0.50', name: 'laptop', ...overrides });

  it.each<[string, BalanceResult, string[]]>([
    ['DeepSeek: none', providerBalance(), []],
    [
      'no amount: the reason',
      providerBalance({ currency: null, available: null, total: null, currencies: [], unavailableReason: 'DeepSeek 没有返回任何币种的余额。' }),
      ['DeepSeek 没有返回任何币种的余额。'],
    ],
    ['relay token that never expires', relay({}), ['令牌 laptop · 已用 $0.50 · 永不过期']],
    ['relay token with an expiry', relay({ expiresAt: '2027-01-01T00:00:00+08:00' }), ['令牌 laptop · 已用 $0.50 · 2027-01-01 00:00:00 到期']],
    [
      'expired token said plainly',
      relay({ expiresAt: '2026-01-01T00:00:00+08:00', expired: true }),
      ['令牌已于 2026-01-01 00:00:00 过期，无法再用于请求。', '令牌 laptop · 已用 $0.50'],
    ],
    [
      'quota units with the reason',
      relay({ currency: 'TOKENS', used: '100', name: null, quotaNote: '中转服务的状态接口没有回答（HTTP 503），余额以额度单位显示。' }),
      ['中转服务的状态接口没有回答（HTTP 503），余额以额度单位显示。', '已用 100 额度单位 · 永不过期'],
    ],
  ])('%s', (_name, balance, notes) => {
    expect(balanceNotes(balance)).toEqual(notes);
  });
});

describe('local times and backup labels', () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = 'Asia/Shanghai';
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  it.each([
    ['2026-12-15T21:41:57+08:00', '2026-12-15 21:41:57'],
    ['2026-12-15T13:41:57+00:00', '2026-12-15 21:41:57'],
    ['2026-12-31T20:00:05-05:00', '2027-01-01 09:00:05'],
    ['not a time', null],
    ['', null],
    [null, null],
  ])('%s is %s here', (rfc3339, text) => {
    expect(localTimeText(rfc3339)).toBe(text);
  });

  const backup = { name: 'backup-20261215-214157', createdAt: '20261215-214157', configPath: '/b/config.toml' };
  const described = (overrides: Partial<BackupDescription>): BackupDescription => ({
    name: backup.name,
    createdAt: backup.createdAt,
    takenAt: '2026-12-15T21:41:57+08:00',
    provider: 'deepseek',
    model: 'deepseek-v4-flash',
    files: ['config.toml', 'models.json'],
    restorable: true,
    problem: null,
    ...overrides,
  });

  it.each<[string, BackupDescription | undefined, string]>([
    ['the line it holds', described({}), '2026-12-15 21:41:57 · 备份内容：DeepSeek 官方 / deepseek-v4-flash'],
    ['a provider without a model', described({ model: null }), '2026-12-15 21:41:57 · 备份内容：DeepSeek 官方'],
    ['a line of the user\'s own', described({ provider: 'relay', model: 'm' }), '2026-12-15 21:41:57 · 备份内容：relay / m'],
    ['no line at all', described({ provider: null, model: null }), '2026-12-15 21:41:57 · 备份内容：未配置线路'],
    ['no description', undefined, '20261215-214157'],
    ['an unreadable time', described({ takenAt: '?' }), '20261215-214157 · 备份内容：DeepSeek 官方 / deepseek-v4-flash'],
    ['no time at all', described({ takenAt: null }), '20261215-214157 · 备份内容：DeepSeek 官方 / deepseek-v4-flash'],
  ])('%s', (_name, description, label) => {
    expect(backupLabel(backup, description)).toBe(label);
  });
});

describe('connection texts', () => {
  const test = connectionTest;

  it.each<[Partial<ConnectionTestResult>, string]>([
    [{}, '可用 · 首字 820 ms'],
    [{ firstEventMs: null }, '可用 · 用时 1310 ms'],
    [{ firstEventMs: null, diagnosis: { code: 'slow_first_output', message: '模型在思考。' } }, '可用 · 首字较慢'],
  ])('ok %o reads %s', (overrides, text) => {
    expect(connectionText(test(overrides))).toBe(text);
  });

  it.each<[Partial<ConnectionTestResult>, string]>([
    [{ ok: false, diagnosis: { code: 'unauthorized', message: 'API Key 无效或已停用。' } }, 'API Key 无效或已停用。'],
    [{ ok: false, status: 502 }, '连接没有成功（HTTP 502）。'],
    [{ ok: false, status: null }, '连接没有成功。'],
  ])('failed %o reads %s', (overrides, text) => {
    expect(connectionFailure(test(overrides))).toBe(text);
  });
});

describe('withoutSecret', () => {
  const preview = (diff: string, message = 'm', notice: string | null = null): ConfigPreview =>
    configPreview({
      files: [{ path: '/h/.codex/config.toml', existed: true, changed: true, addedLines: 1, removedLines: 0, diff }],
      findings: [{ id: 'f', severity: 'warning', message, line: 3, fixable: false }],
      notice,
    });

  it.each([
    ['the key as typed', 'sk-abcdefghijkl', '+token = "sk-abcdefghijkl"', `+token = "${SECRET_MASK}"`],
    ['the key without its spaces', '  sk-abcdefghijkl ', '+token = "sk-abcdefghijkl"', `+token = "${SECRET_MASK}"`],
    ['every occurrence', 'sk-abcdefghijkl', 'sk-abcdefghijkl sk-abcdefghijkl', `${SECRET_MASK} ${SECRET_MASK}`],
    ['a secret too short to search for', 'ab', '+a = "ab"', '+a = "ab"'],
  ])('%s', (_name, secret, diff, masked) => {
    expect(withoutSecret(preview(diff), secret).files[0]?.diff).toBe(masked);
  });

  it('masks findings too', () => {
    expect(withoutSecret(preview('', '密钥 sk-abcdefghijkl 无效'), 'sk-abcdefghijkl').findings[0]?.message).toBe(
      `密钥 ${SECRET_MASK} 无效`,
    );
  });

  it.each<[string | null, string | null]>([
    ['当前配置文件无法解析（sk-abcdefghijkl），写入会整体替换它。', `当前配置文件无法解析（${SECRET_MASK}），写入会整体替换它。`],
    [null, null],
  ])('masks the notice %s too', (notice, masked) => {
    expect(withoutSecret(preview('', 'm', notice), 'sk-abcdefghijkl').notice).toBe(masked);
  });

  it('masks the summary and the sessions notice, and keeps the counts', () => {
    const masked = withoutSecret(
      configPreview({
        summary: '写入 DeepSeek 官方 / deepseek-v4-flash，密钥 sk-abcdefghijkl。',
        sessionSwitch: sessionSwitch({ message: '会话 sk-abcdefghijkl' }),
      }),
      'sk-abcdefghijkl',
    );
    expect(masked.summary).toBe(`写入 DeepSeek 官方 / deepseek-v4-flash，密钥 ${SECRET_MASK}。`);
    expect(masked.sessionSwitch).toEqual(sessionSwitch({ message: `会话 ${SECRET_MASK}` }));
    expect(withoutSecret(configPreview(), 'sk-abcdefghijkl').sessionSwitch).toBeNull();
  });
});

describe('verdictText', () => {
  const WARNING = 'Codex 没有模型 gpt-5.5 的信息，将按通用设置运行，每次启动都会提示。';
  const REFUSAL = 'unknown variant `chat`, expected `responses` in `wire_api`';
  it.each<[string, Partial<CodexVerification>, VerdictText]>([
    ['accepted', {}, { kind: 'accepted', tone: 'ok', text: 'Codex 0.130.0 已确认可以加载此配置。', warnings: [] }],
    [
      'accepted, version unknown',
      { codexVersion: null, message: '' },
      { kind: 'accepted', tone: 'ok', text: 'Codex 已确认可以加载此配置。', warnings: [] },
    ],
    [
      'accepted with warnings: each listed',
      { status: 'warnings', warnings: [WARNING, '另一条提示。'], message: '' },
      {
        kind: 'warnings',
        tone: 'warning',
        text: 'Codex 0.130.0 可以加载此配置，但每次启动或对话时都会提示：',
        warnings: [WARNING, '另一条提示。'],
      },
    ],
    [
      'warnings without their sentences',
      { status: 'warnings', warnings: [' '] },
      { kind: 'warnings', tone: 'warning', text: 'Codex 0.130.0 可以加载此配置，但每次启动或对话时都会给出提示。', warnings: [] },
    ],
    [
      'refused, with Codex’s reason',
      { accepted: false, message: REFUSAL },
      { kind: 'refused', tone: 'error', text: `Codex 0.130.0 无法加载此配置：${REFUSAL}`, warnings: [] },
    ],
    [
      'refused without a reason',
      { accepted: false, message: '' },
      { kind: 'refused', tone: 'error', text: 'Codex 0.130.0 无法加载此配置。', warnings: [] },
    ],
    [
      'no verdict: the message as given',
      { accepted: null, message: 'Codex 在 5 秒内没有加载完配置，没有给出结论。' },
      { kind: 'unknown', tone: 'idle', text: 'Codex 在 5 秒内没有加载完配置，没有给出结论。', warnings: [] },
    ],
    [
      'no verdict and no words',
      { accepted: null, message: '' },
      { kind: 'unknown', tone: 'idle', text: 'Codex 0.130.0 没有给出结论。', warnings: [] },
    ],
    // The status decides; the English of Codex's message never does.
    [
      'refused although the message reads like a load',
      { status: 'refused', accepted: false, message: 'loaded fine' },
      { kind: 'refused', tone: 'error', text: 'Codex 0.130.0 无法加载此配置：loaded fine', warnings: [] },
    ],
    [
      'warnings of a status that is not "warnings" are not shown',
      { status: 'accepted', warnings: [WARNING] },
      { kind: 'accepted', tone: 'ok', text: 'Codex 0.130.0 已确认可以加载此配置。', warnings: [] },
    ],
    // An answer that names no status yet is read by `accepted`.
    ['no status, accepted', { status: 'unknown', accepted: true }, { kind: 'accepted', tone: 'ok', text: 'Codex 0.130.0 已确认可以加载此配置。', warnings: [] }],
    [
      'no status, refused',
      { status: 'unknown', accepted: false, message: REFUSAL },
      { kind: 'refused', tone: 'error', text: `Codex 0.130.0 无法加载此配置：${REFUSAL}`, warnings: [] },
    ],
  ])('%s', (_name, overrides, shown) => {
    expect(verdictText(verification(overrides))).toEqual(shown);
  });
});

describe('fixHeadline', () => {
  const FIXED = '已修复所选问题，并已重新读取配置文件。';
  const REMAINS = '已移除 profile 行，但 Codex 仍拒绝加载配置。';
  it.each<[string, Partial<WriteResult>, FixHeadline]>([
    ['Codex loads the result', { message: FIXED, verification: verification() }, { tone: 'ok', title: FIXED, detail: null }],
    [
      'Codex loads it with warnings',
      { message: FIXED, verification: verification({ status: 'warnings', warnings: ['一条提示。'] }) },
      { tone: 'ok', title: FIXED, detail: null },
    ],
    ['no Codex to ask', { message: FIXED, verification: null }, { tone: 'ok', title: FIXED, detail: null }],
    [
      'Codex still refuses: never "fixed"',
      { message: REMAINS, verification: verification({ accepted: false, message: 'profile is not supported' }) },
      { tone: 'error', title: '修复未完成：Codex 仍无法加载修改后的配置。', detail: REMAINS },
    ],
    [
      'Codex gave no verdict',
      { message: FIXED, verification: verification({ accepted: null, message: '没有结论。' }) },
      { tone: 'warning', title: '已修改配置文件，但 Codex 没有确认修复后的配置可以加载。', detail: FIXED },
    ],
    ['the fix failed', { ok: false, message: '无法修复。', verification: null }, { tone: 'error', title: '无法修复。', detail: null }],
  ])('%s', (_name, overrides, headline) => {
    expect(fixHeadline(writeResult(overrides))).toEqual(headline);
  });
});

describe('activeLineText', () => {
  it.each([
    ['the DeepSeek line', configState({ currentProvider: 'deepseek', currentModel: 'deepseek-v4-flash' }), { line: 'DeepSeek 官方', model: 'deepseek-v4-flash' }],
    ['the relay', configState({ currentProvider: 'newapi', currentModel: null }), { line: 'NewAPI 中转', model: '未选择' }],
    ['a line of the user\'s own', configState({ currentProvider: 'my-relay', currentModel: 'm' }), { line: 'my-relay', model: 'm' }],
    ['nothing configured', configState(), { line: '未配置', model: '未选择' }],
    ['a file that does not parse', configState({ exists: true, parseable: false }), { line: '无法读取：配置文件无法解析', model: '无法读取' }],
  ])('%s', (_case, config, shown) => {
    expect(activeLineText(config)).toEqual(shown);
  });
});
