// The built page served as plain files, without the desktop bridge: what a
// person sees when opening the page in an ordinary browser. Uses the page
// that the CMake build produced, or builds one with Vite when there is none.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { REPO } from './devTool.mjs';

export const PAGE_CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'";

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };

function builtPage() {
  const candidates = [process.env.CODEX_PAGE_DIST, join(REPO, 'build/dev/web-dist')].filter(Boolean);
  for (const dir of candidates) {
    // A build made before the page existed holds a placeholder without script.
    const index = join(dir, 'index.html');
    if (existsSync(index) && readFileSync(index, 'utf8').includes('<script type="module"')) return dir;
  }
  const out = mkdtempSync(join(tmpdir(), 'codex-e2e-page-'));
  execFileSync('npm', ['run', '--silent', 'build', '--', '--outDir', out, '--emptyOutDir'], {
    cwd: join(REPO, 'web'),
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  return out;
}

export async function servePlainPage() {
  const dir = builtPage();
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    const relative = normalize(path === '/' ? '/index.html' : path).replace(/^\/+/, '');
    const file = join(dir, relative);
    if (relative.startsWith('..') || !existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Content-Security-Policy': PAGE_CSP,
    });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
