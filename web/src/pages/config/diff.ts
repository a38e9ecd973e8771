// Reading the unified diffs the preview commands send, line by line, and
// deciding how much of a long one to show.

export type DiffLineKind = 'header' | 'hunk' | 'added' | 'removed' | 'context' | 'note';

export interface DiffLine {
  kind: DiffLineKind;
  /** What stands before the text on screen: "+", "−" (U+2212), " " or nothing. */
  marker: string;
  /** The line without its diff prefix (headers, hunk headers and notes whole). */
  text: string;
}

/** Diff lines shown before a long diff is collapsed. */
export const COLLAPSED_DIFF_LINES = 40;

const HUNK_HEADER = /^@@ -\d+(?:,(\d+))? \+\d+(?:,(\d+))? @@/;

function hunkLength(count: string | undefined): number {
  return count === undefined ? 1 : Number(count);
}

/**
 * Classifies every line of a unified diff. A line's first character alone
 * cannot tell a removed line "-- x" from a file header "--- x", so the
 * counts in each hunk header decide where the hunk ends: until both are used
 * up, "-", "+" and " " lines belong to the hunk; after, "---" and "+++" start
 * the next file. A hunk header that cannot be read runs until the next "@@".
 */
export function parseDiff(diff: string): DiffLine[] {
  if (diff === '') return [];
  const rows = diff.split('\n');
  if (rows.at(-1) === '') rows.pop();

  const lines: DiffLine[] = [];
  let oldLeft = 0;
  let newLeft = 0;
  const inHunk = () => oldLeft > 0 || newLeft > 0;

  for (const row of rows) {
    if (row.startsWith('\\')) {
      lines.push({ kind: 'note', marker: '', text: row });
      continue;
    }
    if (row.startsWith('@@')) {
      const counts = HUNK_HEADER.exec(row);
      oldLeft = counts ? hunkLength(counts[1]) : Number.POSITIVE_INFINITY;
      newLeft = counts ? hunkLength(counts[2]) : Number.POSITIVE_INFINITY;
      lines.push({ kind: 'hunk', marker: '', text: row });
      continue;
    }
    if (inHunk()) {
      const prefix = row.charAt(0);
      if (prefix === '-') {
        oldLeft -= 1;
        lines.push({ kind: 'removed', marker: '\u2212', text: row.slice(1) });
        continue;
      }
      if (prefix === '+') {
        newLeft -= 1;
        lines.push({ kind: 'added', marker: '+', text: row.slice(1) });
        continue;
      }
      if (prefix === ' ' || row === '') {
        // Some tools drop the space of an empty context line.
        oldLeft -= 1;
        newLeft -= 1;
        lines.push({ kind: 'context', marker: ' ', text: row.slice(1) });
        continue;
      }
    }
    lines.push({ kind: 'header', marker: '', text: row });
  }
  return lines;
}

/** The missing-newline note, as the page says it. */
export const NO_NEWLINE_NOTE = '（文件末尾没有换行）';

/**
 * What a hunk header says to a reader: nothing for a change that starts at
 * the top of the file, else the line the change starts at (in the new file,
 * or the old one when nothing remains of it).
 */
function hunkText(header: string): string {
  const numbers = /^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@/.exec(header);
  if (!numbers) return '';
  const start = numbers[4] === '0' ? Number(numbers[1]) : Number(numbers[3]);
  return start <= 1 ? '' : `第 ${start} 行起`;
}

/**
 * The lines shown on screen: the file headers are left to the file's own
 * heading, hunk headers read as where the change starts (the first one, at
 * the top of the file, not at all), and the missing-newline note in words.
 */
export function bodyLines(diff: string): DiffLine[] {
  const lines: DiffLine[] = [];
  for (const line of parseDiff(diff)) {
    if (line.kind === 'header') continue;
    if (line.kind === 'hunk') {
      const text = hunkText(line.text);
      if (text !== '' || lines.length > 0) lines.push({ ...line, text: text === '' ? '⋯' : text });
      continue;
    }
    lines.push(line.kind === 'note' ? { ...line, text: NO_NEWLINE_NOTE } : line);
  }
  return lines;
}

/** The first `limit` lines of a long list while it is collapsed, all of them once expanded. */
export function collapseLines<T>(
  lines: readonly T[],
  expanded: boolean,
  limit: number = COLLAPSED_DIFF_LINES,
): { shown: readonly T[]; hidden: number } {
  if (expanded || lines.length <= limit) return { shown: lines, hidden: 0 };
  return { shown: lines.slice(0, limit), hidden: lines.length - limit };
}

/** The last part of a path, for naming a file's diff. */
export function fileName(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '');
  return parts.at(-1) ?? path;
}
