import { useId, useState } from 'react';
import { Eye, EyeOff, FolderOpen, History, RotateCcw } from 'lucide-react';
import { api, fireAndForget } from '../../api/bridge';
import type { BackupDescription, BackupDescriptions, BackupInfo, CodexConfigState, ConfigPreview } from '../../api/types';
import { useLatest, useOnChange } from '../../app/latest';
import { useAction, useClearedByOthers } from '../../app/useAction';
import { DetailRow, Notice, SectionHeader } from '../../components/shared';
import { ConfigCheckBlock } from './ConfigCheck';
import { backupLabel } from './derive';
import { PreviewPanel } from './DiffPreview';
import { ProviderCheck } from './ProviderCheck';

/** One backup: its label, "预览" showing what a restore would change, and "恢复". */
function BackupRow(props: {
  backup: BackupInfo;
  label: string;
  /** The configuration state the preview compares with. */
  config: CodexConfigState;
  busy: boolean;
  onRestore: (name: string) => void;
}) {
  const { backup, label } = props;
  const [open, setOpen] = useState(false);
  const preview = useLatest<ConfigPreview>();
  const previewId = useId();
  const { start, clear } = preview;

  // Open, the preview follows the configuration it would replace.
  useOnChange(open ? props.config : null, (config) => {
    if (config) start(() => api.previewRestoreBackup(backup.name));
    else clear();
  });

  return (
    <li className="backup-row">
      <div className="backup-head">
        <span className="backup-label">{label}</span>
        <div className="backup-actions">
          <button
            type="button"
            className="secondary slim"
            aria-expanded={open}
            aria-controls={previewId}
            aria-label={`预览 ${label}`}
            onClick={() => setOpen(!open)}
          >
            {open ? <EyeOff size={14} aria-hidden="true" /> : <Eye size={14} aria-hidden="true" />}
            预览
          </button>
          <button
            type="button"
            className="secondary slim"
            disabled={props.busy}
            aria-label={`恢复 ${label}`}
            onClick={() => props.onRestore(backup.name)}
          >
            恢复
          </button>
        </div>
      </div>
      <div id={previewId}>{open ? <PreviewPanel preview={preview} title="恢复后的差异" findingsLabel="恢复后的检查结果" /> : null}</div>
    </li>
  );
}

export function ConfigSummary(props: {
  config: CodexConfigState;
  onConfig: (config: CodexConfigState) => void;
  /** A fix from the configuration check changed the configuration. */
  onFixed?: (config: CodexConfigState) => void;
  /** Configuration changes made by the page's other flows. */
  othersChanges?: number;
}) {
  const { config } = props;
  const { busy, error, result: message, run, clearResult } = useAction();
  useClearedByOthers(props.othersChanges ?? 0, clearResult);
  const backupsId = useId();

  // Which line each backup holds; without it, the backups keep their time stamps.
  const described = useLatest<BackupDescriptions>();
  const { start: describe } = described;
  useOnChange(config.backups, (backups) => {
    if (backups.length > 0) describe(() => api.describeBackups());
  });
  const descriptions = new Map<string, BackupDescription>(
    (described.value?.backups ?? []).map((description) => [description.name, description]),
  );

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
      <ProviderCheck config={config} />
      <ConfigCheckBlock config={config} onFixed={props.onFixed ?? props.onConfig} />
      {config.backups.length > 0 ? (
        <div className="backup-block">
          <h3 id={backupsId} className="subsection-title">
            <History size={16} aria-hidden="true" />
            配置备份
          </h3>
          <ul className="backup-list" aria-labelledby={backupsId}>
            {config.backups.map((backup) => (
              <BackupRow
                key={backup.name}
                backup={backup}
                label={backupLabel(backup, descriptions.get(backup.name))}
                config={config}
                busy={busy}
                onRestore={(name) => void restore(name)}
              />
            ))}
          </ul>
        </div>
      ) : null}
      {message ? <Notice kind="ok" title={message} /> : null}
      {error ? <Notice kind="error" title={error.message} detail={error.detail} /> : null}
    </>
  );
}

export function ConfigRestorePanel(props: {
  config: CodexConfigState | null;
  onConfig: (config: CodexConfigState) => void;
  onFixed?: (config: CodexConfigState) => void;
  othersChanges?: number;
}) {
  return (
    <section className="panel wide" aria-labelledby="restore-title">
      <SectionHeader id="restore-title" icon={RotateCcw} title="配置与恢复" />
      {props.config ? (
        <ConfigSummary
          config={props.config}
          onConfig={props.onConfig}
          onFixed={props.onFixed}
          othersChanges={props.othersChanges}
        />
      ) : (
        <Notice kind="warning" title="暂时无法读取 Codex 配置" />
      )}
    </section>
  );
}
