import { FolderOpen, RotateCcw } from 'lucide-react';
import { api, fireAndForget } from '../../api/bridge';
import type { CodexConfigState } from '../../api/types';
import { useAction, useClearedByOthers } from '../../app/useAction';
import { DetailRow, Notice, SectionHeader } from '../../components/shared';

export function ConfigSummary(props: {
  config: CodexConfigState;
  onConfig: (config: CodexConfigState) => void;
  /** Configuration changes made by the page's other flows. */
  othersChanges?: number;
}) {
  const { config } = props;
  const { busy, error, result: message, run, clearResult } = useAction();
  useClearedByOthers(props.othersChanges ?? 0, clearResult);

  // The last restore's message stays until the next one succeeds.
  const restore = (name: string) =>
    run(
      async () => {
        const restored = await api.restoreBackup(name);
        props.onConfig(restored.config);
        return restored.message;
      },
      { keepResult: true },
    );

  return (
    <>
      <div className="detail-list">
        <DetailRow label="配置文件" value={config.path} />
        <DetailRow label="模型目录" value={config.modelsPath} />
        <DetailRow label="当前线路" value={config.currentProvider ?? '未配置'} />
        <DetailRow label="当前模型" value={config.currentModel ?? '未选择'} />
      </div>
      <div className="button-row">
        <button type="button" className="secondary" onClick={() => fireAndForget(api.openPath(config.path))}>
          <FolderOpen size={16} aria-hidden="true" />
          打开配置位置
        </button>
      </div>
      {config.backups.length > 0 ? (
        <ul className="backup-list" aria-label="配置备份">
          {config.backups.map((backup) => (
            <li key={backup.name} className="backup-row">
              <span>{backup.createdAt}</span>
              <button
                type="button"
                className="secondary slim"
                disabled={busy}
                aria-label={`恢复 ${backup.createdAt}`}
                onClick={() => void restore(backup.name)}
              >
                恢复
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      {message ? <Notice kind="ok" title={message} /> : null}
      {error ? <Notice kind="error" title={error.message} detail={error.detail} /> : null}
    </>
  );
}

export function ConfigRestorePanel(props: {
  config: CodexConfigState | null;
  onConfig: (config: CodexConfigState) => void;
  othersChanges?: number;
}) {
  return (
    <section className="panel wide" aria-labelledby="restore-title">
      <SectionHeader id="restore-title" icon={RotateCcw} title="配置与恢复" />
      {props.config ? (
        <ConfigSummary config={props.config} onConfig={props.onConfig} othersChanges={props.othersChanges} />
      ) : (
        <Notice kind="warning" title="暂时无法读取 Codex 配置" />
      )}
    </section>
  );
}
