import { useCallback, useEffect, useRef, useState } from 'react';

/** Where focus goes after a submit that left it nowhere usable: the result notice, else the field. */
const FOCUS_TARGETS = ['.notice[tabindex]', 'input'];

function usableFocusIn(form: HTMLElement): boolean {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement) || !form.contains(active)) return false;
  return !(active instanceof HTMLButtonElement && active.disabled);
}

/**
 * Keeps focus on a form after its submit: a pressed button that turns
 * disabled (or goes away) would otherwise drop focus to the document body.
 * Call `submitted` once the submit has ended.
 */
export function useFocusAfterSubmit<T extends HTMLElement>() {
  const formRef = useRef<T>(null);
  const [submits, setSubmits] = useState(0);
  // Each submit is seen once, also when the form is hidden through a refresh
  // and its effects run again on being shown.
  const handled = useRef(0);

  useEffect(() => {
    const form = formRef.current;
    if (submits === handled.current || !form) return;
    handled.current = submits;
    if (usableFocusIn(form)) return;
    for (const selector of FOCUS_TARGETS) {
      const target = form.querySelector<HTMLElement>(selector);
      if (target) {
        target.focus();
        return;
      }
    }
  }, [submits]);

  const submitted = useCallback(() => setSubmits((count) => count + 1), []);
  return { formRef, submitted };
}
