import type { ConfigPreview, ErrorValue, WriteResult } from '../../api/types';
import type { LatestState } from '../../app/latest';
import { ErrorNotice } from '../../components/shared';
import { PreviewPanel } from './DiffPreview';
import { WriteOutcome, type RestoreRequest } from './WriteOutcome';

/** Under a flow's form: how its last write ended, then the preview of the next one. */
export function FlowOutcome(props: {
  error: ErrorValue | null;
  result: WriteResult | null;
  preview: LatestState<ConfigPreview>;
  /** Offered when Codex refuses what was written: the backup the write took. */
  onRestoreBackup?: RestoreRequest;
}) {
  const { error, result, preview } = props;
  return (
    <>
      {error ? <ErrorNotice error={error} focusable /> : null}
      {result ? <WriteOutcome result={result} focusable onRestoreBackup={props.onRestoreBackup} /> : null}
      <PreviewPanel preview={preview} />
    </>
  );
}
