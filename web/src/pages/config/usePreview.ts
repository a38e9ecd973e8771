import { useEffect, useRef } from 'react';
import type { ConfigPreview } from '../../api/types';
import { useLatest, type Latest } from '../../app/latest';

/** How long typing must pause before the preview is asked for. */
export const PREVIEW_DELAY_MS = 300;

/**
 * The preview of a write for what is typed now. `input` names the input
 * (null while it is not valid, which takes the preview down); `load` asks the
 * backend for it. A change of input makes every answer still on its way
 * outdated at once, and the new request goes out once typing has paused.
 */
export function usePreview(
  input: string | null,
  load: () => Promise<ConfigPreview>,
  delayMs: number = PREVIEW_DELAY_MS,
): Latest<ConfigPreview> {
  const latest = useLatest<ConfigPreview>();
  const { request, settle, clear } = latest;
  const loadNow = useRef(load);
  useEffect(() => {
    loadNow.current = load;
  });

  useEffect(() => {
    if (input === null) {
      clear();
      return;
    }
    const seq = request();
    const timer = setTimeout(() => settle(seq, () => loadNow.current()), delayMs);
    return () => clearTimeout(timer);
  }, [input, delayMs, request, settle, clear]);

  return latest;
}
