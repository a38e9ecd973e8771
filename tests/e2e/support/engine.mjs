// Which engine the scenarios run in: Chromium through Playwright against
// `codex-assistant-dev serve` (the default), or the real window, WebKitGTK
// through WebKitWebDriver (CODEX_E2E_ENGINE=webkit). Both give the scenarios
// the same page interface (see webdriverPage.mjs).
export const ENGINE = process.env.CODEX_E2E_ENGINE === 'webkit' ? 'webkit' : 'chromium';

/** A step's skip value: false in `engine`, otherwise the reason it cannot run elsewhere. */
export const onlyIn = (engine, reason) => (ENGINE === engine ? false : `${ENGINE}: ${reason}`);
