import type { ConfigPreview, ErrorValue } from '../../api/types';
import type { LatestState } from '../../app/latest';
import { Notice } from '../../components/shared';
import { PreviewPanel } from './DiffPreview';

/** Under a flow's form: how its last write ended, then the preview of the next one. */
export function FlowOutcome(props: {
  error: ErrorValue | null;
  result: string | null;
  preview: LatestState<ConfigPreview>;
}) {
  const { error, result, preview } = props;
  return (
    <>
      {error ? <Notice kind="error" title={error.message} detail={error.detail} focusable /> : null}
      {result ? <Notice kind="ok" title={result} focusable /> : null}
      <PreviewPanel preview={preview} />
    </>
  );
}
