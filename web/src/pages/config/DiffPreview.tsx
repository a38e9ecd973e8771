import { useId, useState, type ReactNode } from 'react';
import { ChevronDown, ChevronRight, CircleAlert, FileDiff, Info, LoaderCircle, TriangleAlert, type LucideIcon } from 'lucide-react';
import type { ConfigPreview, ErrorValue, FilePreview, Finding } from '../../api/types';
import type { LatestState } from '../../app/latest';
import { Notice, PathText } from '../../components/shared';
import { bodyLines, collapseLines, fileName } from './diff';
import './DiffPreview.css';

const SEVERITY_TEXT: Record<Finding['severity'], string> = { error: '错误', warning: '警告', info: '提示' };
const SEVERITY_ICONS: Record<Finding['severity'], LucideIcon> = { error: CircleAlert, warning: TriangleAlert, info: Info };

/** A finding's severity in words and shape, its message and the line it is about. */
export function FindingText({ finding }: { finding: Finding }) {
  const Icon = SEVERITY_ICONS[finding.severity] ?? TriangleAlert;
  return (
    <span className="finding-text">
      <Icon size={16} className="status-icon" aria-hidden="true" />
      <strong className="finding-severity">{SEVERITY_TEXT[finding.severity] ?? finding.severity}</strong>
      <span className="finding-message">{finding.message}</span>
      {finding.line !== null ? <span className="finding-line">第 {finding.line} 行</span> : null}
    </span>
  );
}

/**
 * Findings as a list, one row each. `action` adds a control at the row's end
 * (the check's "修复"); `below` adds a block under the row (its preview).
 */
export function FindingList(props: {
  findings: Finding[];
  label: string;
  action?: (finding: Finding) => ReactNode;
  below?: (finding: Finding) => ReactNode;
}) {
  return (
    <ul className="finding-list" aria-label={props.label}>
      {props.findings.map((finding, index) => (
        <li key={`${index}-${finding.id}`} className={`finding-row ${finding.severity}`}>
          <FindingText finding={finding} />
          {props.action ? <span className="finding-action">{props.action(finding)}</span> : null}
          {props.below?.(finding)}
        </li>
      ))}
    </ul>
  );
}

/** A quiet line for something that did not work out but stops nothing. */
export function QuietNote({ text, title }: { text: string; title?: string }) {
  return (
    <p className="quiet-note" title={title}>
      <Info size={14} aria-hidden="true" />
      <span>{text}</span>
    </p>
  );
}

/** One file's change: its path and counts, then its diff, collapsed when long. */
export function FileDiffView({ file }: { file: FilePreview }) {
  const [expanded, setExpanded] = useState(false);
  const lines = bodyLines(file.diff);
  const { shown, hidden } = collapseLines(lines, expanded);
  const name = fileName(file.path);
  const changed = file.changed && lines.length > 0;

  return (
    <div className="diff-file">
      <div className="diff-file-head">
        <span className="diff-path">
          <PathText path={file.path} copy={false} />
        </span>
        {!file.existed && file.changed ? <span className="chip">新建</span> : null}
        {changed ? (
          <span className="diff-counts" title={`新增 ${file.addedLines} 行，删除 ${file.removedLines} 行`}>
            <span className={file.addedLines === 0 ? 'count-added zero' : 'count-added'}>+{file.addedLines}</span>{' '}
            <span className={file.removedLines === 0 ? 'count-removed zero' : 'count-removed'}>
              {'\u2212'}
              {file.removedLines}
            </span>
          </span>
        ) : (
          <span className="diff-unchanged">无变化</span>
        )}
      </div>
      {changed ? (
        <>
          <div className="diff-body" role="region" aria-label={`${name} 的差异`} tabIndex={0}>
            <div className="diff-lines">
              {shown.map((line, index) => (
                <div key={index} className={`diff-line ${line.kind}`}>
                  <span className="diff-marker">{line.marker}</span>
                  <span className="diff-text">{line.text}</span>
                </div>
              ))}
            </div>
          </div>
          {hidden > 0 || expanded ? (
            <button
              type="button"
              className="secondary slim diff-toggle"
              aria-expanded={expanded}
              onClick={() => setExpanded(!expanded)}
            >
              {expanded ? '收起差异' : `展开全部（共 ${lines.length} 行）`}
            </button>
          ) : null}
        </>
      ) : null}
    </div>
  );
}

/**
 * The files' diffs behind "查看文件差异", closed at first: the sentence above
 * says what the change does, and the diffs are there for whoever wants the
 * lines. Nothing after it (a confirmation) waits on it being opened.
 */
export function FileDiffDisclosure({ files }: { files: FilePreview[] }) {
  const [open, setOpen] = useState(false);
  const bodyId = useId();
  const changed = files.filter((file) => file.changed).length;
  return (
    <div className="diff-disclosure">
      <div className="diff-disclosure-head">
        <button
          type="button"
          className="secondary slim diff-disclosure-toggle"
          aria-expanded={open}
          aria-controls={bodyId}
          onClick={() => setOpen(!open)}
        >
          {open ? <ChevronDown size={14} aria-hidden="true" /> : <ChevronRight size={14} aria-hidden="true" />}
          查看文件差异
        </button>
        <span className="diff-disclosure-count">{changed} 个文件有变化</span>
      </div>
      <div id={bodyId} className="diff-disclosure-body" hidden={!open}>
        {open ? files.map((file) => <FileDiffView key={file.path} file={file} />) : null}
      </div>
    </div>
  );
}

/**
 * A preview, in words first: the change in one sentence, the notice (how the
 * change would be made, when the user should know first), what the change of
 * line does to Codex's session lists, the findings; then each file's diff
 * behind "查看文件差异", or "无变化" when nothing would change.
 */
export function PreviewBody({ preview, findingsLabel }: { preview: ConfigPreview; findingsLabel: string }) {
  const anyChange = preview.files.some((file) => file.changed);
  const summary = preview.summary?.trim() ?? '';
  const sessionMessage = preview.sessionSwitch?.message.trim() ?? '';
  return (
    <>
      {summary !== '' ? <p className="preview-summary">{summary}</p> : null}
      {preview.notice ? <Notice kind="warning" title={preview.notice} /> : null}
      {sessionMessage !== '' ? <SessionSwitchNotice message={sessionMessage} /> : null}
      {preview.findings.length > 0 ? <FindingList findings={preview.findings} label={findingsLabel} /> : null}
      {anyChange ? <FileDiffDisclosure files={preview.files} /> : <p className="diff-none">无变化</p>}
    </>
  );
}

/**
 * What a change of line does (or did) to Codex's session lists: worth
 * knowing before and after, and no error.
 */
export function SessionSwitchNotice({ message }: { message: string }) {
  return (
    <div className="session-switch">
      <Notice kind="warning" title={message} />
    </div>
  );
}

/** The "预览差异" block of a flow: the latest preview, or why there is none. */
export function PreviewPanel(props: {
  preview: LatestState<ConfigPreview>;
  /** Names the block: "预览差异" for a write, "恢复后的差异" for a restore. */
  title?: string;
  /** Names the findings: what the configuration would hold after the change. */
  findingsLabel?: string;
  id?: string;
}) {
  const { status, value, error } = props.preview;
  if (status === 'idle') return null;
  return (
    <div className="preview-panel" id={props.id} aria-busy={status === 'waiting'}>
      <h3 className="subsection-title">
        <FileDiff size={16} aria-hidden="true" />
        {props.title ?? '预览差异'}
        {status === 'waiting' ? (
          <span className="preview-waiting">
            <LoaderCircle size={14} className="spin" aria-hidden="true" />
            正在读取差异
          </span>
        ) : null}
      </h3>
      {status === 'failed' && error ? <PreviewError error={error} /> : null}
      {value ? <PreviewBody preview={value} findingsLabel={props.findingsLabel ?? '写入后的检查结果'} /> : null}
    </div>
  );
}

function PreviewError({ error }: { error: ErrorValue }) {
  return <QuietNote text={`暂时无法预览：${error.message}`} title={error.detail} />;
}
