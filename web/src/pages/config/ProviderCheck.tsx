import { useEffect, useRef, useState } from 'react';
import { PlugZap, RefreshCw, Terminal, Wallet } from 'lucide-react';
import { api } from '../../api/bridge';
import type { CodexConfigState, CodexRunResult, ConnectionTestResult, BalanceResult } from '../../api/types';
import { useLatest, useOnChange } from '../../app/latest';
import { useAction } from '../../app/useAction';
import { PartBoundary } from '../../components/PartBoundary';
import { BusyIcon, ErrorNotice, IconButton, Notice } from '../../components/shared';
import { balanceNotes, balanceText, codexRunText, connectionFailure, connectionText } from './derive';
import './ProviderCheck.css';

/** The progress stage of a test whose service has answered and is still thinking. */
export const CONNECTED_STAGE = 'connected';
export const THINKING_TEXT = '已连接，模型正在思考…';

/** The rejection code of a line whose provider offers no balance to read. */
export const BALANCE_UNSUPPORTED = 'balance_unsupported';

/** How a request to the line went: "直连", or through which proxy and where that proxy was named. */
function RouteNote({ route }: { route: string }) {
  if (!route) return null;
  return <p className="connection-route">{route}</p>;
}

/**
 * The active line's balance, read for every new configuration state and on
 * demand. Hidden for a line that has no balance to read.
 */
export function BalanceLine({ config }: { config: CodexConfigState }) {
  const balance = useLatest<BalanceResult>();
  const { start } = balance;
  const read = () => start(() => api.getProviderBalance());
  useOnChange(config, read);

  if (balance.error?.code === BALANCE_UNSUPPORTED) return null;
  const waiting = balance.status === 'waiting';
  let text = '余额 读取中';
  if (balance.value) text = balanceText(balance.value);
  else if (balance.status === 'failed') text = '余额暂不可用';
  const notes = balance.value ? balanceNotes(balance.value) : [];
  const muted = balance.status === 'failed' || text === '余额不可用';

  return (
    <div className="balance-block">
      <div className="balance-line">
        <Wallet size={16} aria-hidden="true" />
        <span
          className={muted ? 'balance-text muted' : 'balance-text'}
          aria-live="polite"
          title={balance.status === 'failed' ? balance.error?.message : undefined}
        >
          {text}
        </span>
        <IconButton label="刷新余额" onPress={read} busy={waiting} small>
          <RefreshCw size={14} className={waiting ? 'spin' : undefined} aria-hidden="true" />
        </IconButton>
      </div>
      {notes.map((note, index) => (
        <p key={note} className={index === 0 && balance.value?.expired === true ? 'balance-note warning' : 'balance-note'}>
          {note}
        </p>
      ))}
      {balance.value ? <RouteNote route={balance.value.route} /> : null}
    </div>
  );
}

/**
 * "测试连接": one request to the active line, only when the user asks. Its
 * result holds for the configuration it was made with.
 */
export function ConnectionTestBlock({ config, ask = 0 }: { config: CodexConfigState; ask?: number }) {
  const test = useAction<ConnectionTestResult>();
  const [testedWith, setTestedWith] = useState<CodexConfigState | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const run = () => {
    if (test.busy) return;
    setTestedWith(config);
    void test.run(() => api.testProviderConnection());
  };
  // Asked from elsewhere ("下一步：测试连接"): focus comes here and the test runs.
  useOnChange(ask, (count) => {
    if (count === 0) return;
    buttonRef.current?.focus();
    buttonRef.current?.scrollIntoView?.({ block: 'center' });
    run();
  });
  const current = testedWith === config;
  const result = current ? test.result : null;
  const error = current ? test.error : null;

  // While a test waits for the model's first words after the service has
  // answered, the backend says so; the note goes with the test's end.
  const [thinking, setThinking] = useState(false);
  useEffect(() => {
    if (!test.busy) {
      setThinking(false);
      return undefined;
    }
    return api.onConnectionProgress((stage) => setThinking(stage === CONNECTED_STAGE));
  }, [test.busy]);

  return (
    <div className="connection-test">
      <button ref={buttonRef} type="button" className="secondary" aria-disabled={test.busy} onClick={run}>
        <BusyIcon busy={test.busy} icon={PlugZap} />
        测试连接
      </button>
      <div className="connection-result" aria-live="polite">
        {test.busy && thinking ? <p className="connection-progress">{THINKING_TEXT}</p> : null}
        {result?.ok ? (
          <Notice
            kind="ok"
            title={connectionText(result)}
            detail={[result.diagnosis?.message, `${result.provider} / ${result.model} · ${result.baseUrl}`]
              .filter((part) => part !== undefined)
              .join(' ')}
          />
        ) : null}
        {result && !result.ok ? <Notice kind="warning" title={connectionFailure(result)} detail={result.detail} /> : null}
        {result ? <RouteNote route={result.route} /> : null}
        {error ? <ErrorNotice error={error} /> : null}
      </div>
    </div>
  );
}

/**
 * "用 Codex 实测": one turn of the installed Codex on the active line, only
 * when the user asks. Its result holds for the configuration it was made with.
 */
export function CodexRunBlock({ config }: { config: CodexConfigState }) {
  const run = useAction<CodexRunResult>();
  const [ranWith, setRanWith] = useState<CodexConfigState | null>(null);
  const start = () => {
    if (run.busy) return;
    setRanWith(config);
    void run.run(() => api.runCodexLiveTest());
  };
  const current = ranWith === config;
  const result = current ? run.result : null;
  const error = current ? run.error : null;

  return (
    <div className="connection-test">
      <button type="button" className="secondary" aria-disabled={run.busy} onClick={start}>
        <BusyIcon busy={run.busy} icon={Terminal} />
        用 Codex 实测
      </button>
      <div className="connection-result codex-run-result" aria-live="polite">
        {run.busy ? <p className="connection-progress">Codex 正在运行一轮对话，超过测试时限会自动停止…</p> : null}
        {result ? (
          <Notice
            kind={result.ok ? 'ok' : 'warning'}
            title={codexRunText(result)}
            detail={result.ok ? `${result.codexPath} · ${result.provider} / ${result.model}` : result.detail}
          />
        ) : null}
        {result ? <RouteNote route={result.route} /> : null}
        {error ? <ErrorNotice error={error} /> : null}
      </div>
    </div>
  );
}

/** The active line's live facts: the connection test, a run by Codex when there is one, and the balance. */
export function ProviderCheck({
  config,
  codexInstalled = false,
  testAsk = 0,
}: {
  config: CodexConfigState;
  codexInstalled?: boolean;
  /** Each new number runs the connection test once. */
  testAsk?: number;
}) {
  if (config.currentProvider === null) return null;
  return (
    <div className="provider-check">
      <PartBoundary part="connection-test">
        <ConnectionTestBlock config={config} ask={testAsk} />
      </PartBoundary>
      {codexInstalled ? (
        <PartBoundary part="codex-run">
          <CodexRunBlock config={config} />
        </PartBoundary>
      ) : null}
      <PartBoundary part="balance">
        <BalanceLine config={config} />
      </PartBoundary>
    </div>
  );
}
