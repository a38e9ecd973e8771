// Texts the configuration summary derives from the backend's answers.
import type {
  BackupDescription,
  BackupInfo,
  CodexConfigState,
  CodexVerification,
  ConfigPreview,
  CodexRunResult,
  ConnectionTestResult,
  BalanceResult,
  SessionOverview,
  StatusKind,
  WriteResult,
} from '../../api/types';

const CURRENCY_SYMBOLS: Record<string, string> = { CNY: '¥', USD: '$' };

/** "¥12.34", "$5.00", or the code and a space for any other currency: "EUR 3.10"; raw quota as "500000 额度单位". */
export function formatAmount(currency: string | null, amount: string): string {
  const code = (currency ?? '').trim().toUpperCase();
  if (code === QUOTA_UNITS) return `${amount} 额度单位`;
  const symbol = CURRENCY_SYMBOLS[code];
  if (symbol !== undefined) return `${symbol}${amount}`;
  return code === '' ? amount : `${code} ${amount}`;
}

/** The currency name of a relay balance kept in raw quota units. */
export const QUOTA_UNITS = 'TOKENS';

const isZero = (amount: string) => !/[1-9]/.test(amount);

/**
 * The amounts the balance line shows: every currency with a non-zero
 * available amount; when none has one, the top-level currency (zero).
 */
export function shownAmounts(balance: BalanceResult): string[] {
  const nonZero = balance.currencies.filter((entry) => !isZero(entry.available));
  if (nonZero.length > 0) return nonZero.map((entry) => formatAmount(entry.currency, entry.available));
  if (balance.available === null) return [];
  return [formatAmount(balance.currency, balance.available)];
}

/** The balance line: "余额 ¥12.34 · $5.00", "余额 不限额度", or "余额不可用" when there is no amount. */
export function balanceText(balance: BalanceResult): string {
  if (balance.unlimited) return '余额 不限额度';
  const amounts = shownAmounts(balance);
  return amounts.length === 0 ? '余额不可用' : `余额 ${amounts.join(' · ')}`;
}

/**
 * The sentences under the balance: why there is no amount, why it is in
 * quota units, the token's expiry and use.
 */
export function balanceNotes(balance: BalanceResult): string[] {
  const notes: string[] = [];
  if (balance.expired) {
    const when = localTimeText(balance.expiresAt);
    notes.push(when === null ? '令牌已过期，无法再用于请求。' : `令牌已于 ${when} 过期，无法再用于请求。`);
  }
  if (!balance.unlimited && shownAmounts(balance).length === 0 && balance.unavailableReason !== null) {
    notes.push(balance.unavailableReason);
  }
  if (balance.quotaNote !== null) notes.push(balance.quotaNote);
  const facts: string[] = [];
  if (balance.name !== null && balance.name.trim() !== '') facts.push(`令牌 ${balance.name}`);
  if (balance.used !== null) facts.push(`已用 ${formatAmount(balance.currency, balance.used)}`);
  if (!balance.expired && balance.used !== null) {
    const when = localTimeText(balance.expiresAt);
    facts.push(when === null ? '永不过期' : `${when} 到期`);
  }
  if (facts.length > 0) notes.push(facts.join(' · '));
  return notes;
}

const pad = (value: number) => String(value).padStart(2, '0');

/** An RFC 3339 time as this computer's local "YYYY-MM-DD HH:MM:SS"; null when it cannot be read. */
export function localTimeText(rfc3339: string | null): string | null {
  if (rfc3339 === null || rfc3339.trim() === '') return null;
  const at = new Date(rfc3339);
  if (Number.isNaN(at.getTime())) return null;
  const date = `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
  return `${date} ${pad(at.getHours())}:${pad(at.getMinutes())}:${pad(at.getSeconds())}`;
}

/**
 * A backup's label: when it was taken and what it holds,
 * "2026-12-15 21:41:57 · 备份内容：DeepSeek 官方 / deepseek-v4-flash", or
 * "… · 备份内容：未配置线路" for one that held no line. Without a
 * description, the backup's own time stamp.
 */
export function backupLabel(backup: BackupInfo, description: BackupDescription | undefined): string {
  if (!description) return backup.createdAt;
  const provider = description.provider ? providerName(description.provider) : null;
  const line = [provider, description.model].filter((part): part is string => !!part).join(' / ');
  // A backup taken before any line was configured still reads by its time.
  return `${localTimeText(description.takenAt) ?? backup.createdAt} · 备份内容：${line === '' ? '未配置线路' : line}`;
}

/**
 * "可用 · 首字 820 ms" for a test that got an answer; the total time when no
 * first event was timed; "可用 · 首字较慢" for a line still thinking at the limit.
 */
export function connectionText(test: ConnectionTestResult): string {
  // Working, but the first words had not come within the test's time limit.
  if (test.diagnosis !== null) return '可用 · 首字较慢';
  return test.firstEventMs !== null ? `可用 · 首字 ${test.firstEventMs} ms` : `可用 · 用时 ${test.totalMs} ms`;
}

/** A run by Codex: "Codex 实测可用 · 用时 4210 ms", or its diagnosis. */
export function codexRunText(run: CodexRunResult): string {
  if (run.ok) return `Codex 实测可用 · 用时 ${run.totalMs} ms`;
  return run.diagnosis ? `Codex 实测失败：${run.diagnosis.message}` : 'Codex 实测失败。';
}

/** What a failed test says: its diagnosis, else the HTTP status it ended with. */
export function connectionFailure(test: ConnectionTestResult): string {
  if (test.diagnosis) return test.diagnosis.message;
  return test.status !== null ? `连接没有成功（HTTP ${test.status}）。` : '连接没有成功。';
}

export const SECRET_MASK = '••••••••';

/**
 * Takes a typed secret out of a preview's text, in case a diff ever carried
 * it: the key or token is shown only in its own masked field.
 */
export function withoutSecret(preview: ConfigPreview, secret: string): ConfigPreview {
  const forms = [...new Set([secret, secret.trim()])].filter((form) => form.length >= 4);
  if (forms.length === 0) return preview;
  const mask = (text: string) => forms.reduce((masked, form) => masked.split(form).join(SECRET_MASK), text);
  const change = preview.sessionSwitch ?? null;
  return {
    summary: mask(preview.summary ?? ''),
    files: preview.files.map((file) => ({ ...file, diff: mask(file.diff), path: mask(file.path) })),
    findings: preview.findings.map((finding) => ({ ...finding, message: mask(finding.message) })),
    notice: preview.notice === null ? null : mask(preview.notice),
    sessionSwitch: change === null ? null : { ...change, message: mask(change.message) },
  };
}

/** "Codex 0.130.0", or "Codex" when the version could not be read. */
function codexName(verification: CodexVerification): string {
  const version = verification.codexVersion?.trim() ?? '';
  return version === '' ? 'Codex' : `Codex ${version}`;
}

/** A verdict of Codex in one word: the tone of how it is shown follows from it. */
export type VerdictKind = 'accepted' | 'warnings' | 'refused' | 'unknown';

/** What the page says of a verdict: its kind, its tone, one sentence and the warnings under it. */
export interface VerdictText {
  kind: VerdictKind;
  tone: StatusKind;
  text: string;
  /** What Codex would warn about on every start or turn; empty unless the kind is "warnings". */
  warnings: string[];
}

const VERDICT_TONES: Record<VerdictKind, StatusKind> = {
  accepted: 'ok',
  warnings: 'warning',
  refused: 'error',
  unknown: 'idle',
};

/**
 * The verdict's kind, from its fields alone (never from Codex's words). An
 * answer that states no status ("unknown", or none at all from an older
 * backend) but says whether Codex loads the files is taken at its `accepted`.
 */
export function verdictKind(verification: CodexVerification): VerdictKind {
  const status = verification.status as VerdictKind | undefined;
  if (status === 'accepted' || status === 'warnings' || status === 'refused') return status;
  if (verification.accepted === true) return 'accepted';
  if (verification.accepted === false) return 'refused';
  return 'unknown';
}

/**
 * What the installed Codex said of the configuration, in words: it loads it;
 * it loads it but would warn on every start or turn (each warning listed);
 * it refuses it, with its own reason; or, without a verdict, the backend's
 * words for why there is none.
 */
export function verdictText(verification: CodexVerification): VerdictText {
  const kind = verdictKind(verification);
  const name = codexName(verification);
  const message = verification.message.trim();
  const warnings = kind === 'warnings' ? (verification.warnings ?? []).filter((line) => line.trim() !== '') : [];
  const text = {
    accepted: `${name} 已确认可以加载此配置。`,
    warnings:
      warnings.length > 0
        ? `${name} 可以加载此配置，但每次启动或对话时都会提示：`
        : `${name} 可以加载此配置，但每次启动或对话时都会给出提示。`,
    refused: message === '' ? `${name} 无法加载此配置。` : `${name} 无法加载此配置：${message}`,
    unknown: message === '' ? `${name} 没有给出结论。` : message,
  }[kind];
  return { kind, tone: VERDICT_TONES[kind], text, warnings };
}

/** The verdict's sentence alone (see verdictText). */
export function verificationText(verification: CodexVerification): string {
  return verdictText(verification).text;
}

/** The headline of a fix's answer: its tone, its sentence, and the answer's own words beneath when they are not the headline. */
export interface FixHeadline {
  tone: StatusKind;
  title: string;
  detail: string | null;
}

/**
 * How a fix ended, said only as far as the answer bears it out: "fixed" (the
 * answer's message) when the installed Codex loads the result, or when no
 * Codex was there to ask; otherwise that the problem remains, with the
 * answer's message (what remains) beneath, and Codex's own reason in the
 * verdict shown after it.
 */
export function fixHeadline(result: WriteResult): FixHeadline {
  if (!result.ok) return { tone: 'error', title: result.message, detail: null };
  const verification = result.verification ?? null;
  if (verification === null) return { tone: 'ok', title: result.message, detail: null };
  switch (verdictKind(verification)) {
    case 'accepted':
    case 'warnings':
      return { tone: 'ok', title: result.message, detail: null };
    case 'refused':
      return { tone: 'error', title: '修复未完成：Codex 仍无法加载修改后的配置。', detail: result.message };
    case 'unknown':
      return { tone: 'warning', title: '已修改配置文件，但 Codex 没有确认修复后的配置可以加载。', detail: result.message };
  }
}

/** Which Codex the configuration check asked: "由 Codex 0.130.0 检查". */
export function checkJudgeText(verification: CodexVerification): string {
  return `由 ${codexName(verification)} 检查`;
}

/** The proxy port field read: a port to use, or why the text is not one. */
export type PortReading = { port: number; problem: null } | { port: null; problem: string };

/** Whole numbers 1–65535 only; the reason, in the field's words, otherwise. */
export function readPortField(text: string): PortReading {
  const trimmed = text.trim();
  if (trimmed === '') return { port: null, problem: '请输入端口号（1–65535 的整数）。' };
  if (!/^[0-9]+$/.test(trimmed)) {
    return { port: null, problem: /^[0-9]*[.,][0-9]*$/.test(trimmed) ? '端口必须是整数。' : '端口只能包含数字。' };
  }
  const port = Number(trimmed);
  if (port < 1 || port > 65535) return { port: null, problem: '端口范围是 1–65535。' };
  return { port, problem: null };
}

/** The lines' names, as the tabs show them; an id of another line shows as it is. */
const PROVIDER_NAMES: Record<string, string> = { deepseek: 'DeepSeek 官方', newapi: 'NewAPI 中转' };

export function providerName(id: string): string {
  return PROVIDER_NAMES[id] ?? id;
}

/**
 * The active line and model as the summaries show them: by the lines' names,
 * "未配置" / "未选择" when unset, and "无法读取" for a file that does not parse
 * (nothing in it can be said to be set or unset).
 */
export function activeLineText(config: CodexConfigState): { line: string; model: string } {
  if (config.exists && !config.parseable) return { line: '无法读取：配置文件无法解析', model: '无法读取' };
  return {
    line: config.currentProvider ? providerName(config.currentProvider) : '未配置',
    model: config.currentModel ?? '未选择',
  };
}

/** One line's row of the sessions panel. */
export interface SessionLineRow {
  key: string;
  /** The line's name; a session that names no provider is Codex's own "openai". */
  name: string;
  current: boolean;
  /** "12 个会话", or "至少 5000 个会话" when a bound cut the count. */
  count: string;
}

/** The sessions panel's rows: the lines in the answer's order (the current line first). */
export function sessionLineRows(overview: SessionOverview): SessionLineRow[] {
  const current = overview.currentProvider ?? 'openai';
  return overview.sessions.map((group) => {
    const provider = group.provider ?? 'openai';
    return {
      key: JSON.stringify(group.provider),
      name: providerName(provider),
      current: provider === current,
      count: `${overview.complete ? '' : '至少 '}${group.count} 个会话`,
    };
  });
}
