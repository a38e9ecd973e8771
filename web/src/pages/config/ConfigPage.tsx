import { useCallback, useState, type KeyboardEvent } from 'react';
import type { CodexConfigState, EnvProxyState, NewApiStatus, ProviderDefinition } from '../../api/types';
import { PartBoundary } from '../../components/PartBoundary';
import { DetailRow } from '../../components/shared';
import { ConfigRestorePanel, type RestoreAsk } from './ConfigSummary';
import { DeepSeekFlow } from './DeepSeekFlow';
import { EnvProxyPanel } from './EnvProxyPanel';
import { NewApiFlow } from './NewApiFlow';
import { SessionsPanel } from './SessionsPanel';
import { providerName } from './derive';
import './ConfigPage.css';

export type ProviderTab = 'deepseek' | 'newapi';

const TABS: { id: ProviderTab; label: string }[] = [
  { id: 'deepseek', label: providerName('deepseek') },
  { id: 'newapi', label: providerName('newapi') },
];

export interface ConfigPageProps {
  providers: ProviderDefinition[];
  config: CodexConfigState | null;
  newApiStatus: NewApiStatus | null;
  envProxy: EnvProxyState | null;
  onConfig: (config: CodexConfigState) => void;
  onEnvProxy: (state: EnvProxyState) => void;
  /** Refresh after a successful provider write; the page keeps its own state. */
  onProviderWritten: () => void;
  /** An installed Codex was found: the live facts offer a run by it. */
  codexInstalled?: boolean;
}

/** The flows that change the Codex configuration. */
export type ConfigFlow = 'deepseek' | 'newapi' | 'restore' | 'fix';

export function ProviderFacts({ definition }: { definition: ProviderDefinition }) {
  return (
    <div className="provider-facts">
      <div className="detail-list">
        <DetailRow label="服务地址" value={definition.baseUrl} />
        <DetailRow label="协议" value={definition.wireApi} />
        <DetailRow label="默认模型" value={definition.defaultModel} />
        <DetailRow label="核对日期" value={definition.verifiedAt} />
      </div>
      {definition.notes.length > 0 ? (
        <ul className="chip-list" aria-label="说明">
          {definition.notes.map((note, index) => (
            <li key={`${index}-${note}`} className="chip">
              {note}
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

export function ConfigPage(props: ConfigPageProps) {
  const [tab, setTab] = useState<ProviderTab>('deepseek');
  const definitionOf = (id: ProviderTab) => props.providers.find((p) => p.id === id);
  const selected = definitionOf(tab);

  // How many times each flow has changed the configuration on this page.
  const [changes, setChanges] = useState<Record<ConfigFlow, number>>({
    deepseek: 0,
    newapi: 0,
    restore: 0,
    fix: 0,
  });
  const { onConfig } = props;
  const configFrom = useCallback(
    (flow: ConfigFlow) => (config: CodexConfigState) => {
      setChanges((counts) => ({ ...counts, [flow]: counts[flow] + 1 }));
      onConfig(config);
    },
    [onConfig],
  );
  const othersChanges = (flow: ConfigFlow) =>
    changes.deepseek + changes.newapi + changes.restore + changes.fix - changes[flow];

  // A restore asked for from a write's result goes through the backups'
  // own restore: its preview and confirmation, in the restore panel.
  const [restoreAsk, setRestoreAsk] = useState<RestoreAsk | null>(null);
  const askRestore = useCallback(
    (backupName: string) => setRestoreAsk((last) => ({ backupName, seq: (last?.seq ?? 0) + 1 })),
    [],
  );

  // "下一步：测试连接" after a write: each press asks the restore panel's
  // connection test to run once, with focus on it.
  const [testAsk, setTestAsk] = useState(0);
  const askTest = useCallback(() => setTestAsk((count) => count + 1), []);

  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    const index = TABS.findIndex((t) => t.id === tab);
    const next = TABS[(index + (event.key === 'ArrowRight' ? 1 : TABS.length - 1)) % TABS.length];
    if (!next) return;
    setTab(next.id);
    document.getElementById(`provider-tab-${next.id}`)?.focus();
  };

  return (
    <div className="config-layout">
      <PartBoundary part="env-proxy">
        <EnvProxyPanel envProxy={props.envProxy} onEnvProxy={props.onEnvProxy} />
      </PartBoundary>

      <PartBoundary part="provider-choice">
      <section className="panel wide" aria-label="服务线路选择">
        <div className="segmented" role="tablist" aria-label="服务线路">
          {TABS.map((t) => (
            <button
              key={t.id}
              id={`provider-tab-${t.id}`}
              type="button"
              role="tab"
              aria-selected={tab === t.id}
              aria-controls="provider-panel"
              tabIndex={tab === t.id ? 0 : -1}
              className={tab === t.id ? 'selected' : undefined}
              onClick={() => setTab(t.id)}
              onKeyDown={onTabKey}
            >
              {t.label}
            </button>
          ))}
        </div>
        {selected ? <ProviderFacts definition={selected} /> : null}
      </section>
      </PartBoundary>

      <div id="provider-panel" role="tabpanel" aria-labelledby={`provider-tab-${tab}`} className="tab-panel">
        <PartBoundary key={tab} part={`${tab}-flow`}>
        {tab === 'deepseek' ? (
          <DeepSeekFlow
            definition={definitionOf('deepseek')}
            active={props.config?.currentProvider === 'deepseek'}
            onConfig={configFrom('deepseek')}
            othersChanges={othersChanges('deepseek')}
            onWritten={props.onProviderWritten}
            onRestoreBackup={askRestore}
            onNextStep={askTest}
          />
        ) : (
          <NewApiFlow
            definition={definitionOf('newapi')}
            active={props.config?.currentProvider === 'newapi'}
            status={props.newApiStatus}
            onConfig={configFrom('newapi')}
            othersChanges={othersChanges('newapi')}
            onWritten={props.onProviderWritten}
            onRestoreBackup={askRestore}
            onNextStep={askTest}
          />
        )}
        </PartBoundary>
      </div>

      <PartBoundary part="config-restore">
        <ConfigRestorePanel
          config={props.config}
          onConfig={configFrom('restore')}
          onFixed={configFrom('fix')}
          othersChanges={othersChanges('restore')}
          restoreAsk={restoreAsk}
          codexInstalled={props.codexInstalled}
          testAsk={testAsk}
        />
      </PartBoundary>

      <PartBoundary part="sessions">
        <SessionsPanel config={props.config} />
      </PartBoundary>
    </div>
  );
}
