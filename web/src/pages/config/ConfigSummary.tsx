import { useCallback, useId, useRef, useState } from 'react';
import { Eye, EyeOff, FolderOpen, History, RotateCcw } from 'lucide-react';
import { api, fireAndForget } from '../../api/bridge';
import type {
  BackupDescription,
  BackupDescriptions,
  BackupInfo,
  CodexConfigState,
  ConfigPreview,
  WriteResult,
} from '../../api/types';
import { useLatest, useOnChange } from '../../app/latest';
import { useAction, useClearedByOthers } from '../../app/useAction';
import { useFocusAfterSubmit } from '../../app/useFocusAfterSubmit';
import { PartBoundary } from '../../components/PartBoundary';
import { BusyIcon, DetailRow, ErrorNotice, Notice, PathRow, SectionHeader } from '../../components/shared';
import { ConfigCheckBlock } from './ConfigCheck';
import { activeLineText, backupLabel } from './derive';
import { PreviewPanel } from './DiffPreview';
import { ProviderCheck } from './ProviderCheck';
import { WriteOutcome } from './WriteOutcome';
import './ConfigSummary.css';

/** A restore the page asks for (from a write Codex refused), numbered so a repeat asks again. */
export interface RestoreAsk {
  backupName: string;
  seq: number;
}

/**
 * One backup: its label, "预览" showing what a restore would change, and
 * "恢复", which shows that preview with a confirmation; only "确认恢复"
 * restores. A backup the restore would refuse says why, and cannot be
 * restored from here.
 */
function BackupRow(props: {
  backup: BackupInfo;
  label: string;
  /** Why a restore would refuse this backup; null when it would not or is not known yet. */
  problem: string | null;
  /** The configuration state the preview compares with. */
  config: CodexConfigState;
  busy: boolean;
  /** The number of the ask that awaits confirmation here; null when none does. */
  confirmSeq: number | null;
  onAsk: () => void;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const { backup, label, problem } = props;
  const [open, setOpen] = useState(false);
  const confirming = props.confirmSeq !== null;
  const shown = open || confirming;
  const preview = useLatest<ConfigPreview>();
  const previewId = useId();
  const questionId = useId();
  const problemId = useId();
  const restoreRef = useRef<HTMLButtonElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const { start, clear } = preview;

  // Shown, the preview follows the configuration it would replace.
  useOnChange(shown ? props.config : null, (config) => {
    if (config) start(() => api.previewRestoreBackup(backup.name));
    else clear();
  });
  // Each ask brings focus to its confirmation once (not again when the page
  // kept through a refresh is shown).
  useOnChange(props.confirmSeq, (seq) => {
    if (seq !== null) confirmRef.current?.focus();
  });

  const cancel = () => {
    props.onCancel();
    restoreRef.current?.focus();
  };

  return (
    <li className="backup-row">
      <div className="backup-head">
        <span className="backup-label">{label}</span>
        <div className="backup-actions">
          <button
            type="button"
            className="secondary slim"
            aria-expanded={shown}
            aria-controls={previewId}
            aria-label={`预览 ${label}`}
            onClick={() => {
              setOpen(!shown);
              if (shown && confirming) props.onCancel();
            }}
          >
            {shown ? <EyeOff size={14} aria-hidden="true" /> : <Eye size={14} aria-hidden="true" />}
            预览
          </button>
          <button
            ref={restoreRef}
            type="button"
            className="secondary slim"
            disabled={problem !== null}
            aria-disabled={props.busy}
            aria-label={`恢复 ${label}`}
            aria-describedby={problem !== null ? problemId : undefined}
            onClick={() => {
              if (!props.busy) props.onAsk();
            }}
          >
            恢复
          </button>
        </div>
      </div>
      {problem !== null ? (
        <p id={problemId} className="backup-problem">
          无法恢复：{problem}
        </p>
      ) : null}
      <div id={previewId}>
        {shown ? <PreviewPanel preview={preview} title="恢复后的差异" findingsLabel="恢复后的检查结果" /> : null}
        {confirming ? (
          <div
            className="restore-confirm"
            role="group"
            aria-labelledby={questionId}
            onKeyDown={(event) => {
              if (event.key !== 'Escape') return;
              event.preventDefault();
              cancel();
            }}
          >
            <p id={questionId}>用这个备份替换当前配置？替换前会先备份当前文件，需要时可以再恢复回来。</p>
            <div className="button-row">
              <button
                ref={confirmRef}
                type="button"
                className="primary slim"
                disabled={problem !== null}
                aria-disabled={props.busy}
                onClick={() => {
                  if (!props.busy) props.onConfirm();
                }}
              >
                <BusyIcon busy={props.busy} icon={RotateCcw} />
                确认恢复
              </button>
              <button type="button" className="secondary slim" onClick={cancel}>
                取消
              </button>
            </div>
          </div>
        ) : null}
      </div>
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
  /** A restore asked for elsewhere on the page, to confirm here. */
  restoreAsk?: RestoreAsk | null;
  /** An installed Codex was found: the summary offers a run by it. */
  codexInstalled?: boolean;
  /** Asks for a connection test: each new number runs one. */
  testAsk?: number;
}) {
  const { config } = props;
  const { busy, error, result, run, clearResult } = useAction<WriteResult>();
  useClearedByOthers(props.othersChanges ?? 0, clearResult);
  const backupsId = useId();
  const { formRef: outcomeRef, submitted } = useFocusAfterSubmit<HTMLDivElement>();

  // The backup whose restore awaits confirmation: one at a time.
  const [confirming, setConfirming] = useState<RestoreAsk | null>(null);
  const asks = useRef(0);
  const askRestore = useCallback((backupName: string) => {
    asks.current += 1;
    setConfirming({ backupName, seq: asks.current });
  }, []);
  useOnChange(props.restoreAsk ?? null, (ask) => {
    if (ask) askRestore(ask.backupName);
  });

  // Which line each backup holds; without it, the backups keep their time stamps.
  const described = useLatest<BackupDescriptions>();
  const { start: describe } = described;
  useOnChange(config.backups, (backups) => {
    if (backups.length > 0) describe(() => api.describeBackups());
  });
  const descriptions = new Map<string, BackupDescription>(
    (described.value?.backups ?? []).map((description) => [description.name, description]),
  );

  // The last restore's result stays until the next one succeeds. The
  // confirmation goes away with its success: focus goes to how it ended.
  const restore = async (name: string) => {
    await run(
      async () => {
        const restored = await api.restoreBackup(name);
        setConfirming(null);
        props.onConfig(restored.config);
        return restored;
      },
      { keepResult: true },
    );
    submitted();
  };

  return (
    <>
      <div className="detail-list">
        <PathRow label="配置文件" path={config.path} />
        <PathRow label="模型目录" path={config.modelsPath} />
        <DetailRow label="当前线路" value={activeLineText(config).line} />
        <DetailRow label="当前模型" value={activeLineText(config).model} />
      </div>
      <div className="button-row">
        <button type="button" className="secondary" onClick={() => fireAndForget(api.openPath(config.path))}>
          <FolderOpen size={16} aria-hidden="true" />
          打开配置位置
        </button>
      </div>
      <ProviderCheck config={config} codexInstalled={props.codexInstalled} testAsk={props.testAsk} />
      <PartBoundary part="config-check">
        <ConfigCheckBlock config={config} onFixed={props.onFixed ?? props.onConfig} onRestoreBackup={askRestore} />
      </PartBoundary>
      {config.backups.length > 0 ? (
        <PartBoundary part="backups">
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
                problem={descriptions.get(backup.name)?.problem ?? null}
                config={config}
                busy={busy}
                confirmSeq={confirming?.backupName === backup.name ? confirming.seq : null}
                onAsk={() => askRestore(backup.name)}
                onConfirm={() => void restore(backup.name)}
                onCancel={() => setConfirming(null)}
              />
            ))}
          </ul>
        </div>
        </PartBoundary>
      ) : null}
      <div ref={outcomeRef} className="restore-outcome">
        {error ? <ErrorNotice error={error} focusable /> : null}
        {result ? <WriteOutcome result={result} focusable onRestoreBackup={askRestore} /> : null}
      </div>
    </>
  );
}

export function ConfigRestorePanel(props: {
  config: CodexConfigState | null;
  onConfig: (config: CodexConfigState) => void;
  onFixed?: (config: CodexConfigState) => void;
  othersChanges?: number;
  restoreAsk?: RestoreAsk | null;
  /** An installed Codex was found: the summary offers a run by it. */
  codexInstalled?: boolean;
  testAsk?: number;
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
          restoreAsk={props.restoreAsk}
          codexInstalled={props.codexInstalled}
          testAsk={props.testAsk}
        />
      ) : (
        <Notice kind="warning" title="暂时无法读取 Codex 配置" />
      )}
    </section>
  );
}
