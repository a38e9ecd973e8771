// Small waiting helpers on top of playwright-core's locators.
import assert from 'node:assert/strict';

/** Polls `probe` until it returns a truthy value or the time runs out. */
export async function eventually(probe, { timeout = 15_000, interval = 100, message = 'condition' } = {}) {
  const start = Date.now();
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() - start > timeout) assert.fail(`${message} not met within ${timeout} ms (last: ${last})`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

/** Waits until the locator's text contains every one of `parts`. */
export async function textContains(locator, parts, timeout = 15_000) {
  const wanted = Array.isArray(parts) ? parts : [parts];
  return eventually(
    async () => {
      const text = (await locator.innerText()).replace(/\s+/g, ' ');
      return wanted.every((p) => text.includes(p)) ? text : false;
    },
    { timeout, message: `text containing ${JSON.stringify(wanted)}` },
  );
}

// `has` locators are matched inside each candidate, so they start from the page.
const pageOf = (scope) => (typeof scope.page === 'function' ? scope.page() : scope);
const exactly = (text) => new RegExp(`^${text}$`);

export const tile = (scope, label) =>
  scope.locator('.status-tile').filter({ has: pageOf(scope).locator('.tile-label', { hasText: exactly(label) }) });

export const detailRow = (scope, label) =>
  scope.locator('.detail-row').filter({ has: pageOf(scope).locator('.detail-label', { hasText: exactly(label) }) });

export const panel = (page, heading) =>
  page.locator('section.panel').filter({ has: page.getByRole('heading', { name: heading, exact: true }) });

/**
 * The page's own errors. A call the backend refuses may also leave the
 * browser's network line for its non-2xx answer; that line is the transport
 * reporting the refusal the test provoked, not a fault of the page.
 */
export const pageProblems = (problems) =>
  problems.filter((p) => !/^console: Failed to load resource: the server responded with a status of 4\d\d/.test(p));

/**
 * Opens the "查看文件差异" of the preview in `scope` once the preview shows
 * it: a preview says its change in words first, with its diffs closed.
 */
export async function openFileDiffs(scope) {
  const toggle = scope.getByRole('button', { name: '查看文件差异' });
  await toggle.waitFor();
  if ((await toggle.getAttribute('aria-expanded')) !== 'true') await toggle.click();
  await eventually(async () => (await toggle.getAttribute('aria-expanded')) === 'true', { message: 'the diffs open' });
}
