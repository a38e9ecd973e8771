import { useEffect, useId, useState } from 'react';
import { Settings } from 'lucide-react';
import { api } from '../../api/bridge';
import type { EnvProxyState } from '../../api/types';
import { useAction } from '../../app/useAction';
import { BusyIcon, ErrorNotice, Notice, SectionHeader, StatusTile } from '../../components/shared';
import { readPortField } from './derive';

export const DEFAULT_PROXY_PORT = 7890;

function portText(state: EnvProxyState | null): string {
  return String(state && state.port !== 0 ? state.port : DEFAULT_PROXY_PORT);
}

/** Whether the state names a proxy at all: a variable set in the file or the environment. */
function proxySet(state: EnvProxyState | null): boolean {
  return state !== null && (state.enabled || state.variables.some((variable) => variable.present));
}

/**
 * Whether anything listens on the state's proxy port now: one bounded look
 * per new state that names a proxy. A failed look says nothing.
 */
function usePortWarning(state: EnvProxyState | null): string | null {
  const [warning, setWarning] = useState<string | null>(null);
  useEffect(() => {
    setWarning(null);
    if (!state || !proxySet(state)) return undefined;
    let current = true;
    api.checkEnvProxyPort(state.port).then(
      (check) => {
        if (current) setWarning(check.warning);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [state]);
  return warning;
}

/** The number the set button names: what is typed when it is a whole number, else the default. */
function labelPort(text: string): number {
  const trimmed = text.trim();
  return /^[0-9]+$/.test(trimmed) && Number(trimmed) !== 0 ? Number(trimmed) : DEFAULT_PROXY_PORT;
}

export function EnvProxyPanel(props: {
  envProxy: EnvProxyState | null;
  onEnvProxy: (state: EnvProxyState) => void;
}) {
  const { envProxy, onEnvProxy } = props;
  const [text, setText] = useState(() => portText(envProxy));
  const { busy, error, result: message, run } = useAction();
  const fieldId = useId();
  const problemId = useId();

  useEffect(() => {
    if (envProxy) setText(portText(envProxy));
  }, [envProxy]);

  const reading = readPortField(text);
  const portWarning = usePortWarning(envProxy);

  // Removing needs no port: an unusable field sends 0.
  const write = (enabled: boolean) =>
    run(async () => {
      const written = await api.writeEnvProxyConfig(enabled, reading.port ?? 0);
      onEnvProxy(written.state);
      return written.message;
    });

  return (
    <section className="panel wide" aria-labelledby="proxy-title">
      <SectionHeader id="proxy-title" icon={Settings} title="环境代理" />
      {envProxy ? (
        <div className="status-grid compact">
          <StatusTile
            kind={envProxy.enabled ? 'ok' : 'warning'}
            label="状态"
            value={envProxy.enabled ? '已设置' : '未设置'}
            detail={envProxy.message}
          />
          <StatusTile kind="idle" label="代理地址" value={envProxy.proxyUrl} detail="默认使用本机 7890 端口。" />
          <StatusTile
            kind="idle"
            label="环境文件"
            value={envProxy.envPath}
            path
            detail="会写入永久环境设置，新打开的 Codex 会读取这些代理变量。"
          />
        </div>
      ) : (
        <Notice kind="warning" title="暂时无法读取环境代理状态" />
      )}
      {portWarning ? (
        <Notice kind="warning" title={portWarning} detail="Codex 经由这个代理的请求会失败：请打开代理软件，或移除环境代理。" />
      ) : null}
      <div className="field">
        <label htmlFor={fieldId}>代理端口</label>
        <input
          id={fieldId}
          type="text"
          inputMode="numeric"
          autoComplete="off"
          spellCheck={false}
          aria-invalid={reading.problem !== null}
          aria-describedby={reading.problem !== null ? problemId : undefined}
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
        {reading.problem !== null ? (
          <p id={problemId} className="field-problem">
            {reading.problem}
          </p>
        ) : null}
      </div>
      <div className="button-row">
        <button
          type="button"
          className="primary"
          disabled={busy || reading.port === null}
          onClick={() => void write(true)}
        >
          <BusyIcon busy={busy} icon={Settings} />
          {`永久设置 ${labelPort(text)} 环境代理`}
        </button>
        <button type="button" className="secondary" disabled={busy} onClick={() => void write(false)}>
          移除环境代理
        </button>
      </div>
      {message ? <Notice kind="ok" title={message} /> : null}
      {error ? <ErrorNotice error={error} /> : null}
    </section>
  );
}
