import { ArrowRight } from 'lucide-react';
import type { ConfigPreview, ErrorValue, WriteResult } from '../../api/types';
import type { LatestState } from '../../app/latest';
import { ErrorNotice } from '../../components/shared';
import { verdictKind } from './derive';
import { PreviewPanel } from './DiffPreview';
import { WriteOutcome, type RestoreRequest } from './WriteOutcome';

/** Under a flow's form: how its last write ended, then the preview of the next one. */
export function FlowOutcome(props: {
  error: ErrorValue | null;
  result: WriteResult | null;
  preview: LatestState<ConfigPreview>;
  /** Offered when Codex refuses what was written: the backup the write took. */
  onRestoreBackup?: RestoreRequest;
  /** After a write, the step that follows: testing the line just written. */
  onNextStep?: () => void;
}) {
  const { error, result, preview } = props;
  const refused = result?.verification ? verdictKind(result.verification) === 'refused' : false;
  return (
    <>
      {error ? <ErrorNotice error={error} focusable /> : null}
      {result ? <WriteOutcome result={result} focusable onRestoreBackup={props.onRestoreBackup} /> : null}
      {result && result.ok && !refused && props.onNextStep ? (
        <div className="button-row">
          <button type="button" className="secondary slim" onClick={props.onNextStep}>
            下一步：测试连接
            <ArrowRight size={14} aria-hidden="true" />
          </button>
        </div>
      ) : null}
      <PreviewPanel preview={preview} />
    </>
  );
}
