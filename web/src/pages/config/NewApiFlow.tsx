import { useId, useState } from 'react';
import { ClipboardList, ExternalLink, LogIn, RefreshCw } from 'lucide-react';
import { api, fireAndForget } from '../../api/bridge';
import type { CodexConfigState, ErrorValue, NewApiStatus, ProviderDefinition, WriteResult } from '../../api/types';
import { useAction, useClearedByOthers } from '../../app/useAction';
import { useFocusAfterSubmit } from '../../app/useFocusAfterSubmit';
import { SecretField } from '../../components/SecretField';
import { BusyIcon, Notice, SectionHeader, StatusTile, StepItem } from '../../components/shared';
import { withoutSecret } from './derive';
import { FlowOutcome } from './FlowOutcome';
import { usePreview } from './usePreview';
import type { RestoreRequest } from './WriteOutcome';

export const MIN_NEWAPI_TOKEN_LENGTH = 8;

export function canReadModels(token: string, busy: boolean): boolean {
  return !busy && token.trim().length >= MIN_NEWAPI_TOKEN_LENGTH;
}

export function canWriteNewApi(token: string, model: string, busy: boolean): boolean {
  return !busy && token !== '' && model !== '';
}

/** The relay's top-up page: its base URL (no path) followed by "/console/topup". */
export function topUpPage(
  definition: ProviderDefinition | undefined,
  status: NewApiStatus | null,
): string | null {
  const base = definition?.consoleUrl ?? status?.baseUrl;
  if (!base) return null;
  return `${base.replace(/\/+$/, '')}/console/topup`;
}

/** The host of the relay's address, for naming an instance that gave no name. */
function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

/**
 * What was measured of the relay, and only that: an unreachable relay is one
 * tile (its failure is said once, by the step below); a field the relay did
 * not answer reads "未知", never as a measured "未开启".
 */
export function NewApiStatusPanel({ status }: { status: NewApiStatus }) {
  if (!status.reachable) {
    return (
      <div className="status-grid compact">
        <StatusTile kind="error" label="实例" value="无法连接" detail={hostOf(status.baseUrl)} />
      </div>
    );
  }
  const quota =
    typeof status.quotaPerUnit === 'number' && status.quotaPerUnit !== 0
      ? `quota_per_unit: ${status.quotaPerUnit}`
      : '需登录后读取余额';
  const login = status.passwordLoginEnabled;
  return (
    <div className="status-grid compact">
      <StatusTile
        kind="ok"
        label="实例"
        value={status.systemName ?? hostOf(status.baseUrl)}
        detail={status.version ?? status.message}
      />
      <StatusTile
        kind={login === true ? 'ok' : login === false ? 'blocked' : 'idle'}
        label="密码登录"
        value={login === true ? '已开启' : login === false ? '未开启' : '未知'}
        detail={
          status.turnstileCheck === true ? '服务端要求验证码' : status.turnstileCheck === false ? '未要求验证码' : undefined
        }
      />
      <StatusTile kind="idle" label="额度规则" value={status.quotaDisplayType ?? '未知'} detail={quota} />
    </div>
  );
}

export function NewApiFlow(props: {
  definition: ProviderDefinition | undefined;
  status: NewApiStatus | null;
  /** The configuration's active line is this one: a token was written for it. */
  active?: boolean;
  onConfig: (config: CodexConfigState) => void;
  onWritten: () => void;
  /** Configuration changes made by the page's other flows. */
  othersChanges?: number;
  onRestoreBackup?: RestoreRequest;
  /** "下一步：测试连接" after a successful write. */
  onNextStep?: () => void;
}) {
  const { status } = props;
  const [token, setToken] = useState('');
  const [model, setModel] = useState('');
  const [models, setModels] = useState<string[]>([]);
  const { busy, error, result, run, clearResult } = useAction<WriteResult>();
  useClearedByOthers(props.othersChanges ?? 0, clearResult);
  const { formRef, submitted } = useFocusAfterSubmit<HTMLElement>();
  const modelId = useId();

  // What the write would change, once a token and a model are there; asked
  // again after another flow has changed the configuration.
  const previewInput = canWriteNewApi(token, model, false)
    ? JSON.stringify([props.othersChanges ?? 0, token, model])
    : null;
  const preview = usePreview(previewInput, async () =>
    withoutSecret(await api.previewNewApiConfig(token, model), token),
  );

  const readModels = async () => {
    if (!canReadModels(token, busy)) return;
    await run(async () => {
      const answer = await api.listNewApiModels(token);
      const list = answer.ok ? answer.models : [];
      setModels(list);
      setModel(list[0] ?? '');
      if (!answer.ok) throw { code: 'models_unavailable', message: answer.message } satisfies ErrorValue;
    });
    submitted();
  };

  // The last write's message stays up while the next write runs and if it fails.
  const write = async () => {
    await run(
      async () => {
        const written = await api.writeNewApiConfig(token, model);
        setToken('');
        props.onConfig(written.config);
        props.onWritten();
        return written;
      },
      { keepResult: true },
    );
    submitted();
  };

  const topUp = topUpPage(props.definition, status);
  // Each step's mark rests on a fact: models read, a token written.
  const written = Boolean(result) || props.active === true;

  return (
    <section ref={formRef} className="panel wide" aria-labelledby="newapi-title">
      <SectionHeader id="newapi-title" icon={LogIn} title="NewAPI 国内中转" />
      {status ? <NewApiStatusPanel status={status} /> : <Notice kind="warning" title="暂时无法读取 NewAPI 状态" />}
      <ol className="step-list">
        <StepItem
          state={status?.reachable ? 'ok' : 'warning'}
          title="连接固定实例"
          body={status?.message ?? '正在读取服务状态。'}
        />
        <StepItem
          state={models.length > 0 || written ? 'ok' : 'idle'}
          title="选择 Token 与模型"
          body="用用户 Token 读取可用模型，再一键写入 Codex 配置。"
        />
        <StepItem state={written ? 'ok' : 'idle'} title="一键配置中转" body="写入前自动备份，失败会恢复原配置。" />
      </ol>
      <SecretField
        label="NewAPI Token"
        placeholder="粘贴 sk-… 后读取可用模型"
        value={token}
        onChange={setToken}
        showLabel="显示 Token"
        hideLabel="隐藏 Token"
        onEnter={() => void readModels()}
      />
      <div className="button-row">
        <button
          type="button"
          className="secondary"
          disabled={!canReadModels(token, busy)}
          onClick={() => void readModels()}
        >
          <BusyIcon busy={busy} icon={RefreshCw} />
          读取可用模型
        </button>
        <button
          type="button"
          className="secondary"
          onClick={() => {
            if (topUp) fireAndForget(api.openUrl(topUp));
          }}
        >
          <ExternalLink size={16} aria-hidden="true" />
          前往充值
        </button>
      </div>
      {models.length > 0 ? (
        <div className="field">
          <label htmlFor={modelId}>模型</label>
          <select id={modelId} value={model} onChange={(event) => setModel(event.target.value)}>
            {models.map((id, index) => (
              <option key={`${index}-${id}`} value={id}>
                {id}
              </option>
            ))}
          </select>
        </div>
      ) : null}
      <div className="button-row">
        <button
          type="button"
          className="primary"
          disabled={!canWriteNewApi(token, model, busy)}
          onClick={() => void write()}
        >
          <ClipboardList size={16} aria-hidden="true" />
          一键配置中转
        </button>
      </div>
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
