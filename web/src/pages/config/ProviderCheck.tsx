import { useState } from 'react';
import { PlugZap, RefreshCw, Wallet } from 'lucide-react';
import { api } from '../../api/bridge';
import type { CodexConfigState, ConnectionTest, ProviderBalance } from '../../api/types';
import { useLatest, useOnChange } from '../../app/latest';
import { useAction } from '../../app/useAction';
import { BusyIcon, ErrorNotice, IconButton, Notice } from '../../components/shared';
import { balanceText, connectionFailure, connectionText } from './derive';

/** The rejection code of a line whose provider offers no balance to read. */
export const BALANCE_UNSUPPORTED = 'balance_unsupported';

/**
 * The active line's balance, read for every new configuration state and on
 * demand. Hidden for a line that has no balance to read.
 */
export function BalanceLine({ config }: { config: CodexConfigState }) {
  const balance = useLatest<ProviderBalance>();
  const { start } = balance;
  const read = () => start(() => api.getProviderBalance());
  useOnChange(config, read);

  if (balance.error?.code === BALANCE_UNSUPPORTED) return null;
  const waiting = balance.status === 'waiting';
  let text = '余额 读取中';
  if (balance.value) text = balanceText(balance.value);
  else if (balance.status === 'failed') text = '余额暂不可用';

  return (
    <div className="balance-line">
      <Wallet size={16} aria-hidden="true" />
      <span
        className={balance.status === 'failed' ? 'balance-text muted' : 'balance-text'}
        title={balance.status === 'failed' ? balance.error?.message : undefined}
      >
        {text}
      </span>
      <IconButton label="刷新余额" onPress={read} disabled={waiting} small>
        <RefreshCw size={14} className={waiting ? 'spin' : undefined} aria-hidden="true" />
      </IconButton>
    </div>
  );
}

/**
 * "测试连接": one request to the active line, only when the user asks. Its
 * result holds for the configuration it was made with.
 */
export function ConnectionTestBlock({ config }: { config: CodexConfigState }) {
  const test = useAction<ConnectionTest>();
  const [testedWith, setTestedWith] = useState<CodexConfigState | null>(null);
  const run = () => {
    setTestedWith(config);
    void test.run(() => api.testProviderConnection());
  };
  const current = testedWith === config;
  const result = current ? test.result : null;
  const error = current ? test.error : null;

  return (
    <div className="connection-test">
      <button type="button" className="secondary" disabled={test.busy} onClick={run}>
        <BusyIcon busy={test.busy} icon={PlugZap} />
        测试连接
      </button>
      <div className="connection-result" aria-live="polite">
        {result?.ok ? (
          <Notice kind="ok" title={connectionText(result)} detail={`${result.provider} / ${result.model} · ${result.baseUrl}`} />
        ) : null}
        {result && !result.ok ? <Notice kind="warning" title={connectionFailure(result)} detail={result.detail} /> : null}
        {error ? <ErrorNotice error={error} /> : null}
      </div>
    </div>
  );
}

/** The active line's live facts: the connection test and the balance. */
export function ProviderCheck({ config }: { config: CodexConfigState }) {
  if (config.currentProvider === null) return null;
  return (
    <div className="provider-check">
      <ConnectionTestBlock config={config} />
      <BalanceLine config={config} />
    </div>
  );
}
