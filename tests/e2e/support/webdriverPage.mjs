// The scenarios' page interface over a WebDriver session: the part of
// Playwright's page and locator API the scenario files use, so one set of
// scenario files drives Chromium (through Playwright) and the real window
// (through WebKitWebDriver). Locators are chains of steps resolved inside the
// page (pageQuery.mjs) each time they are used; actions wait, as Playwright's
// do, until their element is there, and act through WebDriver's own input
// (clicks and key strokes the engine dispatches as a user's).
import { createRequire } from 'node:module';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { resolveSteps } from './pageQuery.mjs';

const require = createRequire(new URL('../../../web/package.json', import.meta.url));
const { Key } = require('selenium-webdriver');

const DEFAULT_TIMEOUT = 15_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A text or pattern to match, as the page-side resolver takes it. */
function want(name, exact = false) {
  if (name instanceof RegExp) return { regex: name.source, flags: name.flags };
  return { text: String(name), exact };
}

const KEYS = { Enter: Key.ENTER, Tab: Key.TAB, Escape: Key.ESCAPE, Backspace: Key.BACK_SPACE, Space: ' ' };

class Locator {
  constructor(owner, steps) {
    this.owner = owner;
    this.steps = steps;
  }

  /** The page this locator belongs to, as Playwright's locator.page(). */
  page() {
    return this.owner;
  }

  #with(...steps) {
    return new Locator(this.owner, [...this.steps, ...steps]);
  }

  // ---- building ----
  locator(css, { hasText, has } = {}) {
    const extra = [];
    if (hasText !== undefined) extra.push({ kind: 'hasText', name: want(hasText) });
    if (has !== undefined) extra.push({ kind: 'has', chain: has.steps });
    return this.#with({ kind: 'css', css }, ...extra);
  }
  getByRole(role, { name, exact = false, level } = {}) {
    return this.#with({ kind: 'role', role, name: name === undefined ? undefined : want(name, exact), level });
  }
  getByLabel(text, { exact = false } = {}) {
    return this.#with({ kind: 'label', name: want(text, exact) });
  }
  getByText(text, { exact = false } = {}) {
    return this.#with({ kind: 'text', name: want(text, exact) });
  }
  filter({ has, hasText } = {}) {
    const extra = [];
    if (hasText !== undefined) extra.push({ kind: 'hasText', name: want(hasText) });
    if (has !== undefined) extra.push({ kind: 'has', chain: has.steps });
    return this.#with(...extra);
  }
  and(other) {
    return this.#with({ kind: 'and', chain: other.steps });
  }
  first() {
    return this.#with({ kind: 'nth', index: 0 });
  }
  last() {
    return this.#with({ kind: 'nth', index: -1 });
  }
  nth(index) {
    return this.#with({ kind: 'nth', index });
  }

  // ---- reading ----
  /** Runs `fn(elements, arg)` in the page on what the locator finds now. */
  query(fn, arg) {
    const source = `(steps, arg) => (${fn.toString()})((${resolveSteps.toString()})(steps), arg)`;
    return this.owner.runSource(source, [this.steps, arg]);
  }
  async all() {
    return this.query((els) => els);
  }
  async count() {
    return this.query((els) => els.length);
  }
  /**
   * `fn(element, arg)` on the one element, waiting until there is one (and it
   * is visible when asked); more than one is a fault, as in Playwright.
   */
  async one(fn, arg, { timeout = this.owner.timeout, visible = false } = {}) {
    const source = `(els, arg) => {
      if (els.length !== 1) return { count: els.length };
      if (arg.visible && els[0].getClientRects().length === 0) return { count: 1, hidden: true };
      return { count: 1, value: (${fn.toString()})(els[0], arg.arg) };
    }`;
    const start = Date.now();
    let last = 'no element';
    for (;;) {
      const found = await this.owner.runSource(
        `(steps, arg) => (${source})((${resolveSteps.toString()})(steps), arg)`,
        [this.steps, { arg, visible }],
      );
      if (found.count > 1) throw new Error(`locator ${this.describe()} matched ${found.count} elements`);
      if (found.count === 1 && !found.hidden) return found.value;
      last = found.count === 1 ? 'not visible' : 'no element';
      if (Date.now() - start > timeout) throw new Error(`locator ${this.describe()}: ${last} within ${timeout} ms`);
      await sleep(50);
    }
  }
  element(options) {
    return this.one((el) => el, undefined, options);
  }
  innerText(options) {
    return this.one((el) => el.innerText, undefined, options);
  }
  textContent(options) {
    return this.one((el) => el.textContent, undefined, options);
  }
  getAttribute(name, options) {
    return this.one((el, n) => el.getAttribute(n), name, options);
  }
  inputValue(options) {
    return this.one((el) => el.value, undefined, options);
  }
  isDisabled(options) {
    return this.one((el) => el.matches(':disabled'), undefined, options);
  }
  async isEnabled(options) {
    return !(await this.isDisabled(options));
  }
  async isVisible() {
    const state = await this.query((els) => (els.length === 1 ? els[0].getClientRects().length > 0 : els.length));
    if (typeof state === 'number' && state > 1) throw new Error(`locator ${this.describe()} matched ${state} elements`);
    return state === true;
  }
  allInnerTexts() {
    return this.query((els) => els.map((el) => el.innerText));
  }
  evaluate(fn, arg) {
    return this.one(fn, arg);
  }
  evaluateAll(fn, arg) {
    return this.query(fn, arg);
  }
  boundingBox() {
    return this.one((el) => {
      const r = el.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    });
  }
  async waitFor({ state = 'visible', timeout = this.owner.timeout } = {}) {
    const start = Date.now();
    for (;;) {
      const found = await this.query((els) => ({
        count: els.length,
        visible: els.length === 1 && els[0].getClientRects().length > 0,
      }));
      if (found.count > 1 && (state === 'visible' || state === 'attached')) {
        throw new Error(`locator ${this.describe()} matched ${found.count} elements`);
      }
      const done = { attached: found.count === 1, visible: found.visible, detached: found.count === 0, hidden: !found.visible }[state];
      if (done) return;
      if (Date.now() - start > timeout) throw new Error(`locator ${this.describe()} not ${state} within ${timeout} ms`);
      await sleep(50);
    }
  }

  // ---- acting ----
  async scrollIntoViewIfNeeded() {
    await this.one((el) => el.scrollIntoView({ block: 'nearest', inline: 'nearest' }));
  }
  async click({ timeout = this.owner.timeout } = {}) {
    const start = Date.now();
    for (;;) {
      const found = await this.one(
        (e) => {
          e.scrollIntoView({ block: 'center', inline: 'nearest' });
          return { el: e, ready: !e.matches(':disabled') };
        },
        undefined,
        { timeout, visible: true },
      );
      if (found.ready) {
        await found.el.click();
        return;
      }
      if (Date.now() - start > timeout) throw new Error(`locator ${this.describe()} stayed disabled`);
      await sleep(50);
    }
  }
  /**
   * Replaces the field's text as Playwright's fill does: focus, select all,
   * and insert the new text as one editing command (an "input" event of type
   * insertText). WebDriver's key strokes are the fallback when the engine
   * refuses the command.
   */
  async fill(value) {
    const text = String(value);
    const filled = await this.one(
      (e, t) => {
        e.scrollIntoView({ block: 'center' });
        e.focus();
        e.select?.();
        const done = t === '' ? document.execCommand('delete') : document.execCommand('insertText', false, t);
        return { el: e, ok: done && e.value === t };
      },
      text,
      { visible: true },
    );
    if (filled.ok) return;
    await filled.el.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    if (text !== '') await filled.el.sendKeys(text);
  }
  async press(key) {
    const el = await this.element({ visible: true });
    await el.sendKeys(KEYS[key] ?? key);
  }
  /** Chooses the option whose value or label is `value` by clicking it. */
  async selectOption(value) {
    const option = await this.one(
      (el, v) => [...el.options].find((o) => o.value === v || o.label === v || o.text === v) ?? null,
      value,
      { visible: true },
    );
    if (!option) throw new Error(`no option ${value} in ${this.describe()}`);
    await option.click();
    return [value];
  }
  async screenshot({ path } = {}) {
    await this.scrollIntoViewIfNeeded();
    const png = Buffer.from(await (await this.element()).takeScreenshot(true), 'base64');
    if (path) {
      mkdirSync(dirname(path), { recursive: true });
      writeFileSync(path, png);
    }
    return png;
  }

  describe() {
    return JSON.stringify(this.steps);
  }
}

/** The page of one WebDriver session, with Playwright's method names. */
export class WebDriverPage {
  constructor(driver, { timeout = DEFAULT_TIMEOUT } = {}) {
    this.driver = driver;
    this.timeout = timeout;
    this.root = new Locator(this, []);
    /** The page's errors, as recordProblems() collects them. */
    this.problems = [];
  }
  setDefaultTimeout(ms) {
    this.timeout = ms;
  }

  locator(css, options) {
    return this.root.locator(css, options);
  }
  getByRole(role, options) {
    return this.root.getByRole(role, options);
  }
  getByLabel(text, options) {
    return this.root.getByLabel(text, options);
  }
  getByText(text, options) {
    return this.root.getByText(text, options);
  }

  /**
   * Runs the function `source` on `args` in the page and returns its
   * (awaited) result; the page's errors recorded meanwhile join `problems`.
   * The function's text is part of the script WebDriver runs: the page's
   * security policy allows no eval, so nothing is compiled from strings in it.
   */
  async runSource(source, args) {
    const script = `const args = arguments; return (async () => {
      const value = await (${source})(...args);
      const seen = window.__e2eProblems;
      return { value, problems: seen ? seen.splice(0) : [] };
    })();`;
    const { value, problems } = await this.driver.executeScript(script, ...args);
    this.problems.push(...problems);
    return value;
  }
  /** Runs `fn(...args)` in the page and returns its (awaited) result. */
  run(fn, ...args) {
    return this.runSource(fn.toString(), args);
  }
  /**
   * Records the page's errors from now on (uncaught errors, rejected
   * promises, console.error) for `problems`. What happened before the session
   * attached is not seen; a page that failed then shows no content instead.
   */
  async recordProblems() {
    await this.run(() => {
      if (window.__e2eProblems) return;
      const seen = (window.__e2eProblems = []);
      window.addEventListener('error', (e) => seen.push(`pageerror: ${e.message}`));
      window.addEventListener('unhandledrejection', (e) => seen.push(`pageerror: ${e.reason}`));
      const original = console.error.bind(console);
      console.error = (...parts) => {
        seen.push(`console: ${parts.map(String).join(' ')}`);
        original(...parts);
      };
    });
  }
  evaluate(fn, arg) {
    return this.run(fn, arg);
  }
  async waitForFunction(fn, arg, { timeout = this.timeout } = {}) {
    const start = Date.now();
    for (;;) {
      const value = await this.run(fn, arg);
      if (value) return value;
      if (Date.now() - start > timeout) throw new Error(`page function not true within ${timeout} ms: ${fn}`);
      await sleep(50);
    }
  }
  title() {
    return this.driver.getTitle();
  }
  url() {
    return this.driver.getCurrentUrl();
  }
  async goto(url) {
    await this.driver.get(url);
    return null;
  }
  async reload() {
    await this.driver.navigate().refresh();
  }
  /**
   * Sets the page's viewport: the window is resized until the page's inner
   * size is the one asked for (the window's frame, if any, is added).
   */
  async setViewportSize({ width, height }) {
    const win = this.driver.manage().window();
    let rect = { width, height };
    for (let tries = 0; tries < 4; tries += 1) {
      await win.setRect(rect);
      const inner = await this.run(() => ({ width: window.innerWidth, height: window.innerHeight }));
      if (inner.width === width && inner.height === height) return;
      rect = { width: rect.width + width - inner.width, height: rect.height + height - inner.height };
    }
    throw new Error(`the window did not take the inner size ${width}x${height}`);
  }
  viewportSize() {
    return this.run(() => ({ width: window.innerWidth, height: window.innerHeight }));
  }
  /** A picture of what the window shows (WebDriver takes the viewport only). */
  async screenshot({ path } = {}) {
    const png = Buffer.from(await this.driver.takeScreenshot(), 'base64');
    if (path) {
      mkdirSync(dirname(path), { recursive: true });
      writeFileSync(path, png);
    }
    return png;
  }
  async close() {}
}
