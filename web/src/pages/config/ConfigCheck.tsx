import { useId } from 'react';
import { CircleCheck, ListChecks, LoaderCircle } from 'lucide-react';
import { api } from '../../api/bridge';
import type { CodexConfigState, ConfigCheck } from '../../api/types';
import { useOnChange, useLatest } from '../../app/latest';
import { useAction } from '../../app/useAction';
import { Notice } from '../../components/shared';
import { FindingList, QuietNote } from './DiffPreview';

/**
 * "配置检查": what the backend finds wrong in the configuration, checked
 * again for every new configuration state (a refresh, a write, a restore, a
 * fix), with "修复" for what it can mend itself.
 */
export function ConfigCheckBlock(props: { config: CodexConfigState; onFixed: (config: CodexConfigState) => void }) {
  const check = useLatest<ConfigCheck>();
  const fix = useAction();
  const headingId = useId();
  const { start } = check;
  useOnChange(props.config, () => start(() => api.checkCodexConfig()));

  const runFix = (id: string) =>
    fix.run(async () => {
      const fixed = await api.fixCodexConfig([id]);
      props.onFixed(fixed.config);
      return fixed.message;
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
      {fix.result ? <Notice kind="ok" title={fix.result} /> : null}
      {fix.error ? <Notice kind="error" title={fix.error.message} detail={fix.error.detail} /> : null}
    </section>
  );
}
