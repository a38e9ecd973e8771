import { useId } from 'react';
import { CircleCheck, ListChecks, LoaderCircle, ScanSearch } from 'lucide-react';
import { api } from '../../api/bridge';
import type { CodexConfigState, CodexVerification, ConfigCheck, WriteResult } from '../../api/types';
import { useOnChange, useLatest } from '../../app/latest';
import { useAction } from '../../app/useAction';
import { Notice } from '../../components/shared';
import { checkJudgeText } from './derive';
import { FindingList, QuietNote } from './DiffPreview';
import { WriteOutcome, type RestoreRequest } from './WriteOutcome';

/**
 * Who judged the findings above: the installed Codex (by version, with its
 * path), its own words when it gave no verdict, or this program alone.
 */
function CheckJudge({ verification }: { verification: CodexVerification | null }) {
  return (
    <p className="check-judge">
      <ScanSearch size={14} aria-hidden="true" />
      {verification ? (
        <span className="check-judge-text">
          <span>{verification.accepted === null ? verification.message : checkJudgeText(verification)}</span>
          <small className="verification-path">{verification.codexPath}</small>
        </span>
      ) : (
        <span>未找到已安装的 Codex，以上结果只来自本程序的检查。</span>
      )}
    </p>
  );
}

/**
 * "配置检查": what the backend and the installed Codex find wrong in the
 * configuration, checked again for every new configuration state (a refresh,
 * a write, a restore, a fix), with "修复" for what the backend can mend itself.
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
  const { start } = check;
  useOnChange(props.config, () => start(() => api.checkCodexConfig()));

  const runFix = (id: string) =>
    fix.run(async () => {
      const fixed = await api.fixCodexConfig([id]);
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
                type="button"
                className="secondary slim"
                disabled={fix.busy}
                aria-label={`修复：${finding.message}`}
                onClick={() => void runFix(finding.id)}
              >
                修复
              </button>
            ) : null
          }
        />
      ) : null}
      {check.value ? <CheckJudge verification={check.value.verification ?? null} /> : null}
      {fix.result ? <WriteOutcome result={fix.result} onRestoreBackup={props.onRestoreBackup} /> : null}
      {fix.error ? <Notice kind="error" title={fix.error.message} detail={fix.error.detail} /> : null}
    </section>
  );
}
