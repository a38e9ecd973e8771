import { useLayoutEffect, useRef } from 'react';
import { FileText, FolderOpen } from 'lucide-react';
import { api, fireAndForget } from '../../api/bridge';
import type { InstallLogState } from '../../api/types';
import { DetailRow, PathRow } from '../../components/shared';
import { logPreview } from './derive';
import './InstallLogPanel.css';

/** How far above the bottom the preview may sit and still count as following. */
export const FOLLOW_SLACK_PX = 8;

/**
 * Whether the preview keeps to the newest line: yes while it is scrolled to
 * (about) the bottom, or has nothing to scroll; no once the user has
 * scrolled up to read.
 */
export function followsNewest(box: { scrollTop: number; scrollHeight: number; clientHeight: number }): boolean {
  return box.scrollHeight - box.clientHeight - box.scrollTop <= FOLLOW_SLACK_PX;
}

export function InstallLogPanel({ installDir, log }: { installDir: string; log: InstallLogState | null }) {
  const preview = logPreview(log);
  const output = useRef<HTMLPreElement>(null);
  const following = useRef(true);

  // New lines keep the newest in view unless the user has scrolled up.
  useLayoutEffect(() => {
    const box = output.current;
    if (box && following.current) box.scrollTop = box.scrollHeight;
  }, [preview]);

  return (
    <div className="log-panel">
      <div className="log-head">
        <div>
          <strong>安装目录与日志</strong>
          <p>
            {log?.path
              ? '日志会记录下载、校验、打开安装包、安装检测和清理结果。'
              : '开始下载后会自动生成日志。'}
          </p>
        </div>
        <div className="log-actions">
          <button type="button" className="secondary slim" onClick={() => fireAndForget(api.openInstallDir())}>
            <FolderOpen size={14} aria-hidden="true" />
            安装目录
          </button>
          <button
            type="button"
            className="secondary slim"
            disabled={!log?.exists}
            onClick={() => fireAndForget(api.openInstallLog())}
          >
            <FileText size={14} aria-hidden="true" />
            打开日志
          </button>
        </div>
      </div>
      <div className="detail-list compact">
        <PathRow label="安装目录" path={installDir} />
        {log?.path ? <PathRow label="日志文件" path={log.path} /> : <DetailRow label="日志文件" value="尚未生成" />}
      </div>
      <pre
        ref={output}
        className="log-output"
        role="log"
        aria-label="安装日志预览"
        tabIndex={0}
        onScroll={(event) => {
          following.current = followsNewest(event.currentTarget);
        }}
      >
        {preview}
      </pre>
    </div>
  );
}
