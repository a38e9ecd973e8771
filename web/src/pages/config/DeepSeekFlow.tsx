import { useState, type FormEvent } from 'react';
import { ClipboardList, ExternalLink, KeyRound } from 'lucide-react';
import { api, fireAndForget } from '../../api/bridge';
import type { CodexConfigState, ProviderDefinition, WriteResult } from '../../api/types';
import { useAction, useClearedByOthers } from '../../app/useAction';
import { useFocusAfterSubmit } from '../../app/useFocusAfterSubmit';
import { SecretField } from '../../components/SecretField';
import { BusyIcon, SectionHeader, StepItem } from '../../components/shared';
import { withoutSecret } from './derive';
import { FlowOutcome } from './FlowOutcome';
import { usePreview } from './usePreview';
import type { RestoreRequest } from './WriteOutcome';
import './DeepSeekFlow.css';

export const MIN_DEEPSEEK_KEY_LENGTH = 12;

export function canWriteDeepSeek(key: string, busy: boolean): boolean {
  return !busy && key.trim().length >= MIN_DEEPSEEK_KEY_LENGTH;
}

/** The console's API-keys page, from the backend's DeepSeek definition. */
export function deepSeekKeyPage(definition: ProviderDefinition | undefined): string | null {
  if (!definition) return null;
  return definition.keyUrl ?? `${definition.consoleUrl}api_keys`;
}

export function DeepSeekFlow(props: {
  definition: ProviderDefinition | undefined;
  /** The configuration's active line is this one: a key was written for it. */
  active?: boolean;
  onConfig: (config: CodexConfigState) => void;
  onWritten: () => void;
  /** Configuration changes made by the page's other flows. */
  othersChanges?: number;
  onRestoreBackup?: RestoreRequest;
  /** "下一步：测试连接" after a successful write. */
  onNextStep?: () => void;
}) {
  const [key, setKey] = useState('');
  const { busy, error, result, run, clearResult } = useAction<WriteResult>();
  useClearedByOthers(props.othersChanges ?? 0, clearResult);
  const { formRef, submitted } = useFocusAfterSubmit<HTMLElement>();

  // What the write would change, for a key that could be written. A change
  // made by another flow changes what the write would do: asked again then.
  const previewInput = canWriteDeepSeek(key, false) ? `${props.othersChanges ?? 0}:${key}` : null;
  const preview = usePreview(previewInput, async () =>
    withoutSecret(await api.previewDeepSeekConfig(key), key),
  );

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canWriteDeepSeek(key, busy)) return;
    await run(async () => {
      const written = await api.writeDeepSeekConfig(key);
      setKey('');
      props.onConfig(written.config);
      props.onWritten();
      return written;
    });
    submitted();
  };

  const keyPage = deepSeekKeyPage(props.definition);
  // Each step's mark rests on a fact: a key typed, a key written.
  const written = Boolean(result) || props.active === true;
  const haveKey = key !== '' || written;

  return (
    <section ref={formRef} className="panel wide" aria-labelledby="deepseek-title">
      <SectionHeader id="deepseek-title" icon={KeyRound} title="DeepSeek 官方 API" />
      <ol className="step-list">
        <StepItem state={haveKey ? 'ok' : 'idle'} title="准备账号" body="打开 DeepSeek 控制台，自行注册、充值并创建 API Key。" />
        <StepItem state={haveKey ? 'ok' : 'idle'} title="粘贴密钥" body="密钥默认遮蔽，不会写入普通前端存储。" />
        <StepItem
          state={written ? 'ok' : 'idle'}
          title="一键配置"
          body="点击后自动备份、读取 DeepSeek 官方 models.json，并写入 Codex 配置。"
        />
      </ol>
      <div className="button-row">
        <button
          type="button"
          className="secondary"
          onClick={() => {
            if (keyPage) fireAndForget(api.openUrl(keyPage));
          }}
        >
          <ExternalLink size={16} aria-hidden="true" />
          打开 API Key 页面
        </button>
      </div>
      <form className="flow-form" onSubmit={(event) => void submit(event)}>
        <SecretField
          label="DeepSeek API Key"
          placeholder="粘贴 DeepSeek API Key，预览会自动出现"
          value={key}
          onChange={setKey}
          showLabel="显示密钥"
          hideLabel="隐藏密钥"
        />
        <div className="button-row">
          <button type="submit" className="primary" disabled={!canWriteDeepSeek(key, busy)}>
            <BusyIcon busy={busy} icon={ClipboardList} />
            一键配置 DeepSeek
          </button>
        </div>
      </form>
      <FlowOutcome
        error={error}
        result={result}
        preview={preview}
        onRestoreBackup={props.onRestoreBackup}
        onNextStep={props.onNextStep}
      />
    </section>
  );
}
