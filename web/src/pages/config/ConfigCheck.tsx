import { useEffect, useId, useRef, useState } from 'react';
import { CircleCheck, ListChecks, LoaderCircle, ScanSearch, Wrench } from 'lucide-react';
import { api } from '../../api/bridge';
import type {
  CodexConfigState,
  CodexVerification,
  ConfigCheck,
  ConfigPreview,
  Finding,
  WriteResult,
} from '../../api/types';
import { useOnChange, useLatest } from '../../app/latest';
import { useAction } from '../../app/useAction';
import { BusyIcon, ErrorNotice, PathText } from '../../components/shared';
import { checkJudgeText, verdictText } from './derive';
import { FindingList, PreviewPanel, QuietNote } from './DiffPreview';
import { VerdictIcon, VerdictWords, WriteOutcome, type RestoreRequest } from './WriteOutcome';
import './ConfigCheck.css';

/**
 * Who judged the findings above and what it said: the installed Codex (by
 * version, with its path) and its verdict in words (it loads the file, with
 * the warnings it would give, or refuses it); its own words when it gave no
 * verdict; or this program alone.
 */
function CheckJudge({ verification }: { verification: CodexVerification | null }) {
  if (!verification) {
    return (
      <p className="check-judge">
        <ScanSearch size={14} aria-hidden="true" />
        <span>未找到已安装的 Codex，以上结果只来自本程序的检查。</span>
      </p>
    );
  }
  const verdict = verdictText(verification);
  const judged = verdict.kind !== 'unknown';
  return (
    <div className="check-judge">
      <ScanSearch size={14} aria-hidden="true" />
      <span className="check-judge-text">
        <span>{judged ? checkJudgeText(verification) : verdict.text}</span>
        {judged ? (
          <span className={`check-verdict verification ${verdict.tone}`}>
            <span className="verification-text">
              <VerdictIcon verdict={verdict} />
              <VerdictWords verdict={verdict} />
            </span>
          </span>
        ) : null}
        <small className="verification-path">
          <PathText path={verification.codexPath} copy={false} />
        </small>
      </span>
    </div>
  );
}

/**
 * A fix waiting for its confirmation: the diff it would write, then
 * "确认修复" (focused when it opens) or "取消" (or Escape).
 */
function FixConfirm(props: {
  finding: Finding;
  config: CodexConfigState;
  busy: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const preview = useLatest<ConfigPreview>();
  const questionId = useId();
  const confirmRef = useRef<HTMLButtonElement>(null);
  const { start } = preview;
  const { id } = props.finding;
  // The preview follows the configuration the fix would change.
  useOnChange(props.config, () => start(() => api.previewFixCodexConfig([id])));
  useEffect(() => confirmRef.current?.focus(), []);
  const ready = preview.status === 'ready';

  return (
    <div className="fix-confirm">
      <PreviewPanel preview={preview} title="修复后的差异" findingsLabel="修复后的检查结果" />
      <div
        className="restore-confirm"
        role="group"
        aria-labelledby={questionId}
        onKeyDown={(event) => {
          if (event.key !== 'Escape') return;
          event.preventDefault();
          props.onCancel();
        }}
      >
        <p id={questionId}>按上面的差异修改配置文件？修改前会先备份当前文件，需要时可以再恢复回来。</p>
        <div className="button-row">
          <button
            ref={confirmRef}
            type="button"
            className="primary slim"
            aria-disabled={props.busy || !ready}
            onClick={() => {
              if (!props.busy && ready) props.onConfirm();
            }}
          >
            <BusyIcon busy={props.busy} icon={Wrench} />
            确认修复
          </button>
          <button type="button" className="secondary slim" onClick={props.onCancel}>
            取消
          </button>
        </div>
      </div>
    </div>
  );
}

/**
 * "配置检查": what the backend and the installed Codex find wrong in the
 * configuration, checked again for every new configuration state (a refresh,
 * a write, a restore, a fix), with "修复" for what the backend can mend
 * itself: it shows the fix's diff first, and only "确认修复" writes.
 */
export function ConfigCheckBlock(props: {
  config: CodexConfigState;
  onFixed: (config: CodexConfigState) => void;
  /** Offered when Codex refuses what a fix wrote: the backup the fix took. */
  onRestoreBackup?: RestoreRequest;
}) {
  const check = useLatest<ConfigCheck>();
  const fix = useAction<WriteResult>();
  const headingId = useId();
  // The finding whose fix awaits confirmation: one at a time.
  const [asking, setAsking] = useState<string | null>(null);
  const askRefs = useRef(new Map<string, HTMLButtonElement>());
  const { start } = check;
  useOnChange(props.config, () => start(() => api.checkCodexConfig()));

  const cancel = (id: string) => {
    setAsking(null);
    askRefs.current.get(id)?.focus();
  };
  const runFix = (id: string) =>
    fix.run(async () => {
      const fixed = await api.fixCodexConfig([id]);
      setAsking(null);
      props.onFixed(fixed.config);
      return fixed;
    });

  const findings = check.value?.findings ?? [];

  return (
    <section className="config-check" aria-labelledby={headingId} aria-busy={check.status === 'waiting'}>
      <h3 id={headingId} className="subsection-title">
        <ListChecks size={16} aria-hidden="true" />
        配置检查
        {check.status === 'waiting' ? (
          <LoaderCircle size={14} className="spin" aria-hidden="true" />
        ) : null}
      </h3>
      {check.status === 'failed' && check.error ? (
        <QuietNote text={`暂时无法检查配置：${check.error.message}`} title={check.error.detail} />
      ) : null}
      {check.value && findings.length === 0 ? (
        <p className="check-clean">
          <CircleCheck size={16} aria-hidden="true" />
          未发现问题
        </p>
      ) : null}
      {findings.length > 0 ? (
        <FindingList
          findings={findings}
          label="检查结果"
          action={(finding) =>
            finding.fixable ? (
              <button
                ref={(element) => {
                  if (element) askRefs.current.set(finding.id, element);
                  else askRefs.current.delete(finding.id);
                }}
                type="button"
                className="secondary slim"
                aria-disabled={fix.busy}
                aria-expanded={asking === finding.id}
                aria-label={`修复：${finding.message}`}
                onClick={() => {
                  if (fix.busy) return;
                  setAsking(asking === finding.id ? null : finding.id);
                }}
              >
                修复
              </button>
            ) : null
          }
          below={(finding) =>
            asking === finding.id ? (
              <FixConfirm
                finding={finding}
                config={props.config}
                busy={fix.busy}
                onConfirm={() => void runFix(finding.id)}
                onCancel={() => cancel(finding.id)}
              />
            ) : null
          }
        />
      ) : null}
      {check.value ? <CheckJudge verification={check.value.verification ?? null} /> : null}
      {fix.result ? <WriteOutcome result={fix.result} fix onRestoreBackup={props.onRestoreBackup} /> : null}
      {fix.error ? <ErrorNotice error={fix.error} /> : null}
    </section>
  );
}
