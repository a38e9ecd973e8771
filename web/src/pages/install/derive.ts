import type {
  DownloadProgress,
  NetworkCheck,
  InstallLogState,
  InstallPackage,
  PackageDownloadResult,
  StatusKind,
} from '../../api/types';

const UNITS = ['B', 'KB', 'MB', 'GB'] as const;

/** "1.5 KB", "10 KB", "1023 B"; anything not a positive number is "0 B". */
export function formatBytes(value: unknown): string {
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) return '0 B';
  let amount = value;
  let unit = 0;
  while (amount >= 1024 && unit < UNITS.length - 1) {
    amount /= 1024;
    unit += 1;
  }
  const text = amount >= 10 || unit === 0 ? String(Math.round(amount)) : amount.toFixed(1);
  return `${text} ${UNITS[unit]}`;
}

/** How far a package has come, 0 to 100. */
export function packagePercent(
  progress: DownloadProgress | undefined,
  result: PackageDownloadResult | undefined,
): number {
  if (progress?.status === 'installing') return 75;
  if (progress?.status === 'installed') return 100;
  if (progress && typeof progress.total === 'number' && progress.total !== 0) {
    return Math.min(100, Math.round((progress.downloaded / progress.total) * 100));
  }
  if (result?.ok) return 100;
  return 0;
}

/**
 * A package row's state, from what happened to the package; whether it is
 * ticked is the checkbox's to say, not a state: unticked is neutral.
 */
export function packageRowState(
  pkg: InstallPackage,
  progress: DownloadProgress | undefined,
  result: PackageDownloadResult | undefined,
): StatusKind {
  const status = progress?.status;
  if (status === 'downloading' || status === 'starting' || status === 'installing') return 'loading';
  if (status === 'installed' || result?.ok || pkg.installed) return 'ok';
  if (status === 'error') return 'error';
  return 'idle';
}

/** The message line under a package's meter. */
export function progressLine(progress: DownloadProgress): string {
  let line = progress.message;
  if (progress.status === 'downloading') {
    line += ` · ${formatBytes(progress.downloaded)}`;
    if (progress.total) line += ` / ${formatBytes(progress.total)}`;
    line += ` · ${formatBytes(progress.speedBytesPerSec)}/s`;
  }
  return line;
}

export const LOG_PREVIEW_LINES = 80;
export const EMPTY_LOG_TEXT = '暂无日志。';

/** The last 80 lines of the log, or the empty-log text. */
export function logPreview(log: InstallLogState | null | undefined): string {
  const text = (log?.text ?? '').trim();
  if (text === '') return EMPTY_LOG_TEXT;
  return text.split('\n').slice(-LOG_PREVIEW_LINES).join('\n');
}

export function toggleSelection(selected: readonly string[], id: string): string[] {
  return selected.includes(id) ? selected.filter((s) => s !== id) : [...selected, id];
}

/**
 * The network tile: every service reachable, none, or some, naming the ones
 * that could not be reached.
 */
export function networkSummary(checks: readonly NetworkCheck[]): { kind: StatusKind; value: string; detail: string } {
  const failed = checks.filter((check) => !check.reachable).map((check) => check.name);
  if (failed.length === 0) return { kind: 'ok', value: '可访问服务', detail: checks.map((check) => check.name).join('、') };
  const value = failed.length === checks.length ? '全部不可达' : '部分不可达';
  return { kind: 'warning', value, detail: `无法访问：${failed.join('、')}` };
}

/**
 * The installer to open next: the first package of the last batch that was
 * downloaded and is neither installed nor being installed; null when none is.
 */
export function nextInstaller(
  packages: readonly InstallPackage[],
  result: { results: readonly PackageDownloadResult[] } | null,
  progress: Readonly<Record<string, DownloadProgress | undefined>>,
): { pkg: InstallPackage; path: string } | null {
  for (const pkg of packages) {
    const outcome = result?.results.find((r) => r.packageId === pkg.id);
    const status = progress[pkg.id]?.status;
    if (!outcome?.ok || outcome.path === null || pkg.installed) continue;
    if (status === 'installing' || status === 'installed') continue;
    return { pkg, path: outcome.path };
  }
  return null;
}
