// The in-page half of the WebDriver page: finds the elements a locator's
// steps describe, the way the scenarios' Playwright locators do (role and
// accessible name, label, text, CSS, filters). It runs inside the page
// through WebDriver's "execute script", so it is written as one
// self-contained function with no closure over this module.

/* eslint-disable no-undef */
export function resolveSteps(steps) {
  const norm = (text) => String(text ?? '').replace(/\s+/g, ' ').trim();
  const matches = (text, want) => {
    const value = norm(text);
    if (want.regex) return new RegExp(want.regex, want.flags).test(value);
    if (want.exact) return value === norm(want.text);
    return value.toLowerCase().includes(norm(want.text).toLowerCase());
  };
  const hidden = (el) => {
    if (el.closest('[hidden], [aria-hidden="true"]')) return true;
    const style = getComputedStyle(el);
    if (style.visibility === 'hidden' || style.visibility === 'collapse') return true;
    return el.getClientRects().length === 0 && style.display !== 'contents';
  };
  const textOf = (el) => norm(el.innerText ?? el.textContent);
  const byIds = (ids) =>
    ids
      .split(/\s+/)
      .map((id) => document.getElementById(id))
      .filter(Boolean)
      .map((ref) => norm(ref.textContent))
      .join(' ');
  const labelsOf = (el) => {
    const names = [];
    if (el.getAttribute('aria-labelledby')) names.push(byIds(el.getAttribute('aria-labelledby')));
    if (el.getAttribute('aria-label')) names.push(el.getAttribute('aria-label'));
    if (el.labels) for (const label of el.labels) names.push(norm(label.textContent));
    return names.map(norm).filter((n) => n !== '');
  };
  const roleOf = (el) => {
    const explicit = el.getAttribute('role');
    if (explicit) return explicit.trim().split(/\s+/)[0];
    const tag = el.localName;
    const type = (el.getAttribute('type') ?? 'text').toLowerCase();
    if (tag === 'button') return 'button';
    if (tag === 'input') {
      if (['button', 'submit', 'reset', 'image'].includes(type)) return 'button';
      if (type === 'checkbox') return 'checkbox';
      if (type === 'radio') return 'radio';
      if (type === 'range') return 'slider';
      if (type === 'number') return 'spinbutton';
      if (type === 'search') return 'searchbox';
      if (type === 'hidden') return null;
      return 'textbox';
    }
    if (tag === 'textarea') return 'textbox';
    if (tag === 'select') return el.multiple || el.size > 1 ? 'listbox' : 'combobox';
    if (tag === 'option') return 'option';
    if (/^h[1-6]$/.test(tag)) return 'heading';
    if (tag === 'a' && el.hasAttribute('href')) return 'link';
    if (tag === 'aside') return 'complementary';
    if (tag === 'main') return 'main';
    if (tag === 'nav') return 'navigation';
    if (tag === 'section') return labelsOf(el).length ? 'region' : null;
    if (tag === 'ul' || tag === 'ol') return 'list';
    if (tag === 'li') return 'listitem';
    if (tag === 'progress') return 'progressbar';
    if (tag === 'output') return 'status';
    if (tag === 'dialog') return 'dialog';
    if (tag === 'img') return 'img';
    return null;
  };
  // Roles whose name comes from their content when nothing names them.
  const NAMED_BY_CONTENT = new Set(['button', 'heading', 'link', 'tab', 'option', 'cell', 'checkbox', 'radio',
    'menuitem', 'treeitem', 'row', 'columnheader', 'rowheader', 'switch', 'tooltip']);
  const nameOf = (el, role) => {
    const labels = labelsOf(el);
    if (labels.length) return labels[0];
    if (NAMED_BY_CONTENT.has(role)) {
      const text = textOf(el);
      if (text) return text;
    }
    if (el.localName === 'img') return norm(el.getAttribute('alt'));
    return norm(el.getAttribute('title'));
  };
  const levelOf = (el) => {
    const aria = el.getAttribute('aria-level');
    if (aria) return Number(aria);
    const m = /^h([1-6])$/.exec(el.localName);
    return m ? Number(m[1]) : undefined;
  };
  const inOrder = (list) => {
    const unique = [...new Set(list)];
    return unique.sort((a, b) => (a === b ? 0 : a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
  };
  const descendants = (scopes) => inOrder(scopes.flatMap((s) => [...s.querySelectorAll('*')]));

  const run = (chain, scopes) => {
    let found = scopes;
    for (const step of chain) {
      switch (step.kind) {
        case 'css':
          found = inOrder(found.flatMap((s) => [...s.querySelectorAll(step.css)]));
          break;
        case 'role':
          found = descendants(found).filter((el) => {
            const role = roleOf(el);
            if (role !== step.role || hidden(el)) return false;
            if (step.level !== undefined && levelOf(el) !== step.level) return false;
            return step.name === undefined || matches(nameOf(el, role), step.name);
          });
          break;
        case 'label':
          found = descendants(found).filter((el) => labelsOf(el).some((label) => matches(label, step.name)));
          break;
        case 'text': {
          const hits = descendants(found).filter(
            (el) => !['script', 'style', 'head', 'title'].includes(el.localName) && matches(el.textContent, step.name),
          );
          // The innermost elements holding the text, as a reader would point at them.
          found = hits.filter((el) => !hits.some((other) => other !== el && el.contains(other)));
          break;
        }
        case 'hasText':
          found = found.filter((el) => matches(el.textContent, step.name));
          break;
        case 'has':
          found = found.filter((el) => run(step.chain, [el]).length > 0);
          break;
        case 'and': {
          const other = new Set(run(step.chain, [document]));
          found = found.filter((el) => other.has(el));
          break;
        }
        case 'nth': {
          const el = step.index < 0 ? found[found.length + step.index] : found[step.index];
          found = el ? [el] : [];
          break;
        }
        default:
          throw new Error(`unknown locator step ${step.kind}`);
      }
    }
    return found;
  };
  return run(steps, [document]);
}
