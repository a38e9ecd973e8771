import { ChevronRight, CircleX, ClipboardList, Download, FolderOpen, Package, ShieldCheck } from 'lucide-react';
import { api, fireAndForget } from '../../api/bridge';
import type {
  CodexConfigState,
  DownloadBatchResult,
  ErrorValue,
  InstallLogState,
  InstallPackage,
  StatusKind,
  SystemStatus,
} from '../../api/types';
import type { ProgressMap } from '../../app/appState';
import { BusyIcon, DetailRow, ErrorNotice, FlowRow, Notice, PathRow, SectionHeader, StatusTile } from '../../components/shared';
import { InstallLogPanel } from './InstallLogPanel';
import { PackagePicker } from './PackagePicker';
import { activeLineText } from '../config/derive';
import { networkSummary, nextInstaller } from './derive';

export interface InstallPageProps {
  system: SystemStatus | null;
  config: CodexConfigState | null;
  installPackages: InstallPackage[];
  selectedPackages: string[];
  onSelectedPackagesChange: (ids: string[]) => void;
  downloading: boolean;
  installProgress: ProgressMap;
  downloadResult: DownloadBatchResult | null;
  installLog: InstallLogState | null;
  downloadError: ErrorValue | null;
  onDownload: () => void;
  onGoToConfig: () => void;
  onRefresh: () => void;
}

const DOWNLOAD_HINT = '勾选需要的工具后一次下载到安装目录，进度、速度、文件校验都由桌面后端处理。';

export function downloadFlowKind(result: DownloadBatchResult | null, downloading: boolean): StatusKind {
  if (result) return result.ok ? 'ok' : 'warning';
  return downloading ? 'loading' : 'idle';
}

export function canStartDownload(
  system: SystemStatus | null,
  downloading: boolean,
  selected: readonly string[],
): boolean {
  return system?.supported === true && !downloading && selected.length > 0;
}

export function InstallPage(props: InstallPageProps) {
  const { system, config, downloading, downloadResult } = props;

  if (!system) {
    return (
      <Notice
        kind="blocked"
        title="暂时无法读取电脑状态"
        detail="请通过桌面应用打开安装助手，再刷新状态。"
      />
    );
  }

  const network = networkSummary(system.networkChecks);
  const next = nextInstaller(props.installPackages, downloadResult, props.installProgress);

  return (
    <div className="page-grid">
      <section className="panel wide" aria-labelledby="install-status-title">
        <SectionHeader id="install-status-title" icon={ClipboardList} title="当前电脑与环境状态" />
        <div className="status-grid four">
          <StatusTile
            kind={system.supported ? 'ok' : 'blocked'}
            label="系统"
            value={`${system.osName} ${system.osVersion}`}
            detail={`${system.arch} · ${system.supportMessage}`}
          />
          <StatusTile
            kind={system.codexInstalled ? 'ok' : 'warning'}
            label="Codex"
            value={system.codexInstalled ? '已检测到' : '未检测到'}
            detail={system.codexPath ?? '尚未找到可执行文件'}
            detailPath={system.codexPath !== null}
          />
          <StatusTile
            kind={system.configWritable ? 'ok' : 'error'}
            label="配置目录"
            value={system.configWritable ? '可写入' : '不可写入'}
            detail={system.configDir}
            detailPath
          />
          <StatusTile kind={network.kind} label="网络" value={network.value} detail={network.detail} />
        </div>
      </section>

      <section className="panel wide" aria-labelledby="install-download-title">
        <SectionHeader id="install-download-title" icon={Download} title="快捷下载安装" />
        {system.supported ? (
          <div className="flow-list">
            <FlowRow
              kind={system.codexInstalled ? 'ok' : 'idle'}
              title="Codex 检测"
              body={
                system.codexInstalled
                  ? `已识别版本：${system.codexVersion ?? '版本未知'}`
                  : '未检测到 Codex，已按当前系统预选桌面安装包。'
              }
            />
            <FlowRow
              kind={downloadFlowKind(downloadResult, downloading)}
              title="下载方式"
              body={downloadResult?.message ?? DOWNLOAD_HINT}
            />
          </div>
        ) : (
          <Notice kind="blocked" title="当前系统暂不支持" detail={system.supportMessage} />
        )}

        <PackagePicker
          packages={props.installPackages}
          selected={props.selectedPackages}
          onChange={props.onSelectedPackagesChange}
          progress={props.installProgress}
          result={downloadResult}
        />

        {props.downloadError ? (
          <ErrorNotice error={props.downloadError} />
        ) : null}

        <div className="button-row">
          {/* After a download, opening the installer is the next step: the primary button. */}
          {next && !downloading ? (
            <button
              type="button"
              className="primary"
              aria-label={`打开安装包：${next.pkg.name}`}
              onClick={() => fireAndForget(api.openInstaller(next.pkg.id, next.path))}
            >
              <Package size={16} aria-hidden="true" />
              打开安装包
            </button>
          ) : null}
          <button
            type="button"
            className={next && !downloading ? 'secondary' : 'primary'}
            disabled={!canStartDownload(system, downloading, props.selectedPackages)}
            onClick={props.onDownload}
          >
            <BusyIcon busy={downloading} icon={Download} />
            {downloading ? '正在处理' : '下载到安装目录'}
          </button>
          {downloading ? (
            <button type="button" className="secondary" onClick={() => fireAndForget(api.cancelInstallDownload())}>
              <CircleX size={16} aria-hidden="true" />
              取消下载
            </button>
          ) : null}
          <button type="button" className="secondary" onClick={() => fireAndForget(api.openInstallDir())}>
            <FolderOpen size={16} aria-hidden="true" />
            打开安装目录
          </button>
          <button type="button" className="secondary" onClick={props.onGoToConfig}>
            去一键配置
            <ChevronRight size={16} aria-hidden="true" />
          </button>
        </div>

        <InstallLogPanel
          installDir={downloadResult ? downloadResult.downloadsDir : system.downloadsDir}
          log={props.installLog}
        />
      </section>

      <section className="panel wide" aria-labelledby="install-config-title">
        <SectionHeader id="install-config-title" icon={ShieldCheck} title="当前配置" />
        {config ? (
          <div className="detail-list">
            <DetailRow label="状态" value={config.status} />
            {/* Without a line the status already says so: no second "未配置". */}
            {config.currentProvider ? <DetailRow label="线路" value={activeLineText(config).line} /> : null}
            {config.currentModel ? <DetailRow label="模型" value={activeLineText(config).model} /> : null}
            <PathRow label="位置" path={config.path} />
          </div>
        ) : (
          <Notice kind="warning" title="未能读取配置" />
        )}
      </section>
    </div>
  );
}
