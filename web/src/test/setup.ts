import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach, beforeAll } from 'vitest';
import { configPageCode } from '../app/configPageCode';

// In the app the configuration page's code arrives right after the first
// frame; the tests start with it here (configPageCode.test.tsx covers the
// wait and a failed load).
beforeAll(async () => {
  await configPageCode.load();
});

afterEach(() => {
  cleanup();
  delete window.__CODEX_BRIDGE__;
});
