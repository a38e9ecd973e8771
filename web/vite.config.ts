/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// The page is served from the app's own origin under a strict content
// security policy: module scripts and one stylesheet under /assets/, no
// inline code. The first script holds what the first screen needs; the
// configuration page is a chunk of its own, fetched after the first frame.
// All rules stay in the one stylesheet, so that chunk brings no styles late.
// Vite marks the entry's tags `crossorigin`, which only forces a CORS fetch
// on a same-origin file; the desktop shell's custom scheme need not answer
// CORS, so the attribute is dropped.
function sameOriginTags(): Plugin {
  return {
    name: 'codex-same-origin-tags',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler: (html) => html.replace(/ crossorigin(="[^"]*")?/g, ''),
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), sameOriginTags()],
  build: {
    target: 'es2022',
    assetsDir: 'assets',
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // A page test renders the whole app in jsdom; on a loaded two-core
    // machine one can take longer than vitest's 5 s default without anything
    // being wrong. This bounds a hung test; it measures nothing.
    testTimeout: 20_000,
  },
});
