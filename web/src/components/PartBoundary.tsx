import { Component, type ErrorInfo, type ReactNode } from 'react';
import { RotateCw } from 'lucide-react';
import { api, fireAndForget } from '../api/bridge';
import { StatusIcon } from './shared';
import './PartBoundary.css';

export const PART_FAILED_TITLE = '这部分页面出错了';

/** What goes to the backend's log about a part that failed to render: where, and the error's own words. */
export function pageErrorReport(part: string, error: unknown, info?: ErrorInfo): { part: string; message: string } {
  const text = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  const stack = info?.componentStack?.trim().split('\n').slice(0, 3).join(' | ') ?? '';
  return { part, message: stack === '' ? text : `${text} (${stack})` };
}

interface Props {
  /** Names the part in the log ("配置与恢复", "install-page"). */
  part: string;
  children: ReactNode;
  /** Reloads the page; the window's own reload unless a test passes another. */
  onReload?: () => void;
}

interface State {
  failed: boolean;
}

/**
 * Keeps a render fault inside one part of the page: the part is replaced by
 * a short notice with a reload button, the rest of the page stays, and the
 * fault is written to the backend's log.
 */
export class PartBoundary extends Component<Props, State> {
  override state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    const report = pageErrorReport(this.props.part, error, info);
    fireAndForget(api.reportPageError(report.part, report.message));
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    const reload = this.props.onReload ?? (() => window.location.reload());
    return (
      <div className="notice error part-failed" role="alert">
        <StatusIcon kind="error" />
        <div className="notice-text">
          <strong>{PART_FAILED_TITLE}</strong>
          <p>错误已记录到日志。重新加载页面后再试。</p>
        </div>
        <button type="button" className="secondary" onClick={reload}>
          <RotateCw size={16} aria-hidden="true" />
          重新加载
        </button>
      </div>
    );
  }
}
