import { Fragment, useEffect, useState, type ReactNode } from 'react';
import { Check, ChevronRight, CircleAlert, CircleCheck, Copy, LoaderCircle, WifiOff, type LucideIcon } from 'lucide-react';
import type { ErrorValue, StatusKind } from '../api/types';
import { readableError } from './errorText';
import { displayPath, pathPieces } from './pathText';

/** Spoken names of the kinds, so a state never rests on colour alone. */
const KIND_LABELS: Record<StatusKind, string> = {
  ok: '正常',
  error: '出错',
  blocked: '受阻',
  warning: '注意',
  loading: '进行中',
  idle: '待处理',
};

export function StatusIcon({ kind }: { kind: StatusKind }) {
  const label = KIND_LABELS[kind] ?? KIND_LABELS.idle;
  const common = { size: 18, role: 'img', 'aria-label': label, 'aria-hidden': false } as const;
  switch (kind) {
    case 'ok':
      return <CircleCheck {...common} className="status-icon" />;
    case 'error':
    case 'blocked':
      return <CircleAlert {...common} className="status-icon" />;
    case 'warning':
      return <WifiOff {...common} className="status-icon" />;
    case 'loading':
      return <LoaderCircle {...common} className="status-icon spin" />;
    default:
      return <ChevronRight {...common} className="status-icon" />;
  }
}

export function StatusTile(props: {
  kind: StatusKind;
  label: string;
  value: string;
  detail?: string;
  /** The value is a path (shown as one, with its copy button). */
  path?: boolean;
  /** The detail is a path. */
  detailPath?: boolean;
}) {
  return (
    <div className={`status-tile ${props.kind}`}>
      <span className="tile-label">{props.label}</span>
      {props.path === true ? <PathText path={props.value} /> : <strong className="tile-value">{props.value}</strong>}
      {props.detail ? (
        <small className="tile-detail">
          {props.detailPath === true ? <PathText path={props.detail} /> : props.detail}
        </small>
      ) : null}
    </div>
  );
}

/** The inside of a step or flow row: the state's icon, a title and a line of text. */
function StatusText(props: { kind: StatusKind; title: string; body: string }) {
  return (
    <>
      <StatusIcon kind={props.kind} />
      <div className="step-text">
        <strong>{props.title}</strong>
        <p>{props.body}</p>
      </div>
    </>
  );
}

export function StepItem(props: { state: StatusKind; title: string; body: string }) {
  return (
    <li className={`step-item ${props.state}`}>
      <StatusText kind={props.state} title={props.title} body={props.body} />
    </li>
  );
}

export function FlowRow(props: { kind: StatusKind; title: string; body: string }) {
  return (
    <div className={`flow-row ${props.kind}`}>
      <StatusText {...props} />
    </div>
  );
}

export function SectionHeader({ icon: Icon, title, id }: { icon: LucideIcon; title: string; id?: string }) {
  return (
    <div className="section-header">
      <Icon size={18} aria-hidden="true" />
      <h2 id={id}>{title}</h2>
    </div>
  );
}

/** Puts `text` on the clipboard; false when neither way of doing so is allowed. */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // The page's own scheme may not count as a secure context: the older way.
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    const copied = document.execCommand('copy');
    area.remove();
    return copied;
  }
}

/** A "copied" flag that clears itself 1.5 s after it is set. */
export function useCopiedFlag(): [boolean, (copied: boolean) => void] {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);
  return [copied, setCopied];
}

/**
 * A file path in the monospace face, home as "~", breaking only after "/",
 * with a button that copies the full path.
 */
export function PathText({ path, copy = true }: { path: string; copy?: boolean }) {
  const [copied, setCopied] = useCopiedFlag();
  return (
    <span className="path-text">
      <span className="path-value" title={path}>
        {pathPieces(displayPath(path)).map((piece, index) => (
          <Fragment key={index}>
            {piece}
            <wbr />
          </Fragment>
        ))}
      </span>
      {copy ? (
        <IconButton
          label={copied ? '已复制路径' : '复制路径'}
          small
          onPress={() => void copyText(path).then(setCopied)}
        >
          {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
        </IconButton>
      ) : null}
    </span>
  );
}

/** A detail row whose value is a path. */
export function PathRow({ label, path }: { label: string; path: string }) {
  return (
    <div className="detail-row">
      <span className="detail-label">{label}</span>
      <PathText path={path} />
    </div>
  );
}

export function DetailRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="detail-row">
      <span className="detail-label">{label}</span>
      <strong className="detail-value">{value}</strong>
    </div>
  );
}

export function Notice(props: {
  kind: StatusKind;
  title: string;
  detail?: string | null;
  /** Takes focus from script (a form's result, where focus goes after its submit). */
  focusable?: boolean;
}) {
  return (
    <div
      className={`notice ${props.kind}`}
      role={props.kind === 'error' ? 'alert' : 'status'}
      tabIndex={props.focusable === true ? -1 : undefined}
    >
      <StatusIcon kind={props.kind} />
      <div className="notice-text">
        <strong>{props.title}</strong>
        {props.detail ? <p>{props.detail}</p> : null}
      </div>
    </div>
  );
}

/**
 * A failed action: the backend's Chinese headline, one next step, and the raw
 * detail (an HTML page reduced to its title, capped) behind "详细信息".
 */
export function ErrorNotice(props: { error: ErrorValue; focusable?: boolean }) {
  const { headline, action, detail } = readableError(props.error);
  return (
    <div className="notice error" role="alert" tabIndex={props.focusable === true ? -1 : undefined}>
      <StatusIcon kind="error" />
      <div className="notice-text">
        <strong>{headline}</strong>
        {action ? <p className="notice-action">{action}</p> : null}
        {detail ? (
          <details className="error-detail">
            <summary>详细信息</summary>
            <p>{detail}</p>
          </details>
        ) : null}
      </div>
    </div>
  );
}

export function IconButton(props: {
  label: string;
  children: ReactNode;
  onPress?: () => void;
  disabled?: boolean;
  /**
   * Busy: looks disabled and ignores presses but keeps its focus (a disabled
   * button would drop it to the page's body while its action runs).
   */
  busy?: boolean;
  type?: 'button' | 'submit';
  /** The 28-pixel form, for a control inside a line of text. */
  small?: boolean;
}) {
  const busy = props.busy === true;
  return (
    <button
      type={props.type ?? 'button'}
      className={props.small === true ? 'icon-button small' : 'icon-button'}
      aria-label={props.label}
      title={props.label}
      aria-disabled={busy ? true : undefined}
      onClick={(event) => {
        if (busy) {
          event.preventDefault();
          return;
        }
        props.onPress?.();
      }}
      disabled={props.disabled}
    >
      {props.children}
    </button>
  );
}

/** A button's icon that turns into the spinning loader while its action runs. */
export function BusyIcon({ busy, icon: Icon }: { busy: boolean; icon: LucideIcon }) {
  return busy ? (
    <LoaderCircle size={16} className="spin" aria-hidden="true" />
  ) : (
    <Icon size={16} aria-hidden="true" />
  );
}

export function LoadingBand({ label = '正在读取状态' }: { label?: string } = {}) {
  return (
    <section className="panel wide loading-band" aria-busy="true" aria-label={label}>
      <div className="skeleton skeleton-bar" style={{ width: '42%' }} />
      <div className="skeleton skeleton-bar" style={{ width: '28%' }} />
      <div className="skeleton-row">
        <div className="skeleton skeleton-block" />
        <div className="skeleton skeleton-block" />
        <div className="skeleton skeleton-block" />
      </div>
    </section>
  );
}
