// The outside services on one local HTTPS server: DeepSeek's setup script,
// its Responses stream and balance, the NewAPI relay (status, model list and
// stream), the package server and the Codex package mirror. Tests can replace any route and read the request log.
import { createHash } from 'node:crypto';
import { createServer } from 'node:https';

// A catalogue Codex loads: every model carries each field Codex requires
// (one missing field and it refuses the whole configuration).
export const MODELS_JSON = JSON.stringify(
  {
    models: [
      {
        slug: 'deepseek-v4-flash',
        display_name: 'DeepSeek V4 Flash',
        context_window: 1000000,
        base_instructions: 'You are Codex, a coding agent.',
        default_reasoning_level: 'high',
        supported_reasoning_levels: [{ effort: 'high', description: 'Deeper reasoning' }],
        shell_type: 'shell_command',
        visibility: 'list',
        supported_in_api: true,
        priority: 1,
        support_verbosity: false,
        truncation_policy: { mode: 'tokens', limit: 10000 },
        experimental_supported_tools: [],
      },
    ],
  },
  null,
  2,
);

export const SETUP_SCRIPT = [
  '#!/bin/sh',
  'set -e',
  'TMP_MODELS="$(mktemp)"',
  `cat > "$TMP_MODELS" <<'CODEX_MODELS_JSON'`,
  MODELS_JSON,
  'CODEX_MODELS_JSON',
  'echo "models written"',
  '',
].join('\n');

export const RELAY_TOKEN = 'sk-relay-e2e-token-0001';
export const RELAY_MODELS = ['gpt-4o-mini', 'claude-sonnet', 'qwen-max'];

export const FLCLASH_PATH = '/assets/FlClash-0.8.94-macos-arm64-3acab87e.dmg';

/**
 * Deterministic bytes standing in for an installer image: they end with a
 * disk image's 512-byte trailer ("koly"), as the download's check requires.
 */
export function packageBytes(size, seed) {
  const bytes = Buffer.alloc(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i += 1) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 0xff;
  }
  bytes.fill(0, size - 512);
  bytes.write('koly', size - 512, 'latin1');
  return bytes;
}

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function json(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

/** Streams `bytes` in chunks with a pause between them, so progress shows. */
async function streamSlowly(res, bytes, { chunk = 64 * 1024, pauseMs = 100 } = {}) {
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length });
  for (let offset = 0; offset < bytes.length; offset += chunk) {
    if (res.destroyed) return;
    res.write(bytes.subarray(offset, offset + chunk));
    await sleep(pauseMs);
  }
  res.end();
}

export function relayStatusBody() {
  return {
    success: true,
    data: {
      system_name: 'E2E Relay',
      version: 'v0.9.9-e2e',
      password_login_enabled: true,
      turnstile_check: false,
      quota_per_unit: 500000,
      quota_display_type: 'USD',
    },
  };
}

/** DeepSeek's balance reply for an account holding 12.34 yuan. */
export const DEEPSEEK_BALANCE = {
  is_available: true,
  balance_infos: [{ currency: 'CNY', total_balance: '12.34', granted_balance: '0.00', topped_up_balance: '12.34' }],
};

/** The text the fake model streams back to a connection test. */
export const RESPONSES_TEXT = 'pong';

function sseEvent(type, data) {
  return `event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`;
}

/**
 * A Responses API stream as the providers send it: the response is created,
 * its text arrives as one delta a moment later, and it completes.
 */
async function responsesStream(req, res) {
  if (req.method !== 'POST') {
    json(res, 405, { error: { message: 'method not allowed' } });
    return;
  }
  for await (const chunk of req) void chunk;
  res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
  res.write(sseEvent('response.created', { response: { id: 'resp_e2e', status: 'in_progress' } }));
  await sleep(40);
  res.write(sseEvent('response.output_text.delta', { item_id: 'msg_e2e', output_index: 0, content_index: 0, delta: RESPONSES_TEXT }));
  res.write(sseEvent('response.completed', { response: { id: 'resp_e2e', status: 'completed' } }));
  res.end();
}

export function defaultRoutes(codexPackage, flclashPackage) {
  return {
    '/': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.end('ok');
    },
    '/api-docs/codex-deepseek-setup.sh': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/x-shellscript' });
      res.end(SETUP_SCRIPT);
    },
    '/api/status': (req, res) => json(res, 200, relayStatusBody()),
    '/v1/models': (req, res) => {
      if (req.headers.authorization !== `Bearer ${RELAY_TOKEN}`) {
        json(res, 401, { success: false, message: 'invalid token' });
        return;
      }
      json(res, 200, { object: 'list', data: RELAY_MODELS.map((id) => ({ id, object: 'model' })) });
    },
    // The DeepSeek API base is the origin and the relay's is "/v1": both lines' streams.
    '/responses': responsesStream,
    '/v1/responses': responsesStream,
    '/user/balance': (req, res) => json(res, 200, DEEPSEEK_BALANCE),
    '/latest/mac-arm64': (req, res) => streamSlowly(res, codexPackage),
    [FLCLASH_PATH]: (req, res) => streamSlowly(res, flclashPackage, { pauseMs: 20 }),
  };
}

export async function startEndpoints({ key, cert }) {
  const codexPackage = packageBytes(1536 * 1024, 7);
  const flclashPackage = packageBytes(200 * 1024, 11);
  const requests = [];
  let routes = defaultRoutes(codexPackage, flclashPackage);
  const server = createServer({ key, cert }, (req, res) => {
    const path = new URL(req.url ?? '/', 'https://127.0.0.1').pathname;
    requests.push({ method: req.method, path, authorization: req.headers.authorization ?? null });
    const route = routes[path];
    if (!route) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    Promise.resolve(route(req, res)).catch(() => res.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const origin = `https://127.0.0.1:${port}`;
  return {
    origin,
    codexPackage,
    flclashPackage,
    requests,
    /** Replaces one route until reset(). */
    route(path, handler) {
      routes = { ...routes, [path]: handler };
    },
    reset() {
      routes = defaultRoutes(codexPackage, flclashPackage);
    },
    settings(caFile) {
      return {
        deepseekApiBaseUrl: `${origin}/`,
        deepseekSetupScriptUrl: `${origin}/api-docs/codex-deepseek-setup.sh`,
        deepseekConsoleUrl: `${origin}/`,
        deepseekDocsUrl: `${origin}/zh-cn/quick_start/agent_integrations/codex/`,
        newApiBaseUrl: origin,
        newApiDocsUrl: `${origin}/docs`,
        packageServerBaseUrl: origin,
        codexPackageMirrorUrl: `${origin}/latest/mac-arm64`,
        allowedHosts: ['127.0.0.1'],
        extraCaFile: caFile,
      };
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}

export { json, streamSlowly };
