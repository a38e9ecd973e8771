// Builds the bridge scripts that the hosts inject before the page runs, one
// self-contained classic script per transport (no module, no exports, no
// global but the bridge itself):
//   node scripts/build-bridge.mjs OUT_DIR   ->  OUT_DIR/desktop.js, OUT_DIR/http.js
import { rmSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const BRIDGES = {
  desktop: 'src/bridge/desktopBridge.ts',
  http: 'src/bridge/httpBridge.ts',
};

const [outDir] = process.argv.slice(2);
if (!outDir) {
  console.error('usage: node scripts/build-bridge.mjs OUT_DIR');
  process.exit(2);
}
const root = resolve(fileURLToPath(import.meta.url), '../..');
rmSync(resolve(outDir), { recursive: true, force: true });

for (const [name, entry] of Object.entries(BRIDGES)) {
  await build({
    root,
    configFile: false,
    logLevel: 'warn',
    publicDir: false,
    build: {
      outDir: resolve(outDir),
      emptyOutDir: false,
      target: 'es2022',
      // Kept readable: it is small, and it is what a web inspector shows.
      minify: false,
      modulePreload: false,
      sourcemap: false,
      reportCompressedSize: false,
      rollupOptions: {
        input: resolve(root, entry),
        output: { format: 'iife', entryFileNames: `${name}.js` },
      },
    },
  });
}
