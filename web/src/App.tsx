import { Activity, useEffect, useLayoutEffect } from 'react';
import { MonitorDown, RefreshCw, Settings, ShieldCheck } from 'lucide-react';
import { noteCompleteCommit, reportFirstCompleteRender } from './app/renderProbe';
import type { PageName } from './app/appState';
import type { PageStart } from './app/pageStart';
import { configPageCode, loadAfterPaint, useLoadedCode } from './app/configPageCode';
import { useAppModel } from './app/useAppModel';
import { PartBoundary } from './components/PartBoundary';
import { ErrorNotice, IconButton, LoadingBand, Notice } from './components/shared';
import { InstallPage } from './pages/install/InstallPage';

const PAGE_HEADINGS: Record<PageName, { title: string; subtitle: string }> = {
  install: { title: '安装 Codex', subtitle: '先确认电脑状态，再选择可信安装来源。' },
  config: { title: '配置 Codex', subtitle: '选择一条服务线路，预览差异后再写入配置。' },
};

const NAVIGATION = [
  { page: 'install', label: '安装', Icon: MonitorDown },
  { page: 'config', label: '配置', Icon: Settings },
] as const;

/**
 * The first time a refresh has ended, the page is complete: notes its commit
 * and asks for the report after its paint. Layout effects run in tree order,
 * so as the shell's first child this one runs before any part's own layout
 * effect can force a layout.
 */
function CommitMark({ complete }: { complete: boolean }) {
  useLayoutEffect(() => {
    if (!complete) return;
    noteCompleteCommit();
    reportFirstCompleteRender();
  }, [complete]);
  return null;
}

export function App({ start }: { start?: PageStart } = {}) {
  const model = useAppModel(start);
  const { page, loading } = model;
  const heading = PAGE_HEADINGS[page];
  const configCode = useLoadedCode(configPageCode, page === 'config');

  // Once the page is complete, the configuration page's code follows.
  useEffect(() => {
    if (!loading) loadAfterPaint(configPageCode);
  }, [loading]);

  // A refresh hides the page behind the loading band and rebuilds it after,
  // except the refresh that follows a provider write: the configuration page
  // then stays mounted (hidden) and comes back as the user left it.
  const showPage = !loading || (model.keepingPage && page === 'config');

  return (
    <div className="shell">
      <CommitMark complete={!loading} />
      <aside className="sidebar" aria-label="一级任务">
        <div className="sidebar-inner">
          <div className="brand">
            <span className="brand-mark" aria-hidden="true">
              C
            </span>
            <div className="brand-text">
              <strong>Codex 助手</strong>
              <span>安装与配置</span>
            </div>
          </div>
          <nav className="nav" aria-label="页面">
            {NAVIGATION.map(({ page: target, label, Icon }) => (
              <button
                key={target}
                type="button"
                className={page === target ? 'nav-button active' : 'nav-button'}
                aria-current={page === target ? 'page' : undefined}
                onClick={() => model.setPage(target)}
              >
                <Icon size={18} aria-hidden="true" />
                {label}
              </button>
            ))}
          </nav>
          <p className="sidebar-note">
            <ShieldCheck size={16} aria-hidden="true" />
            <span>密钥和密码只交给桌面后端处理，不写入浏览器存储。</span>
          </p>
        </div>
      </aside>

      <main className="workspace">
        <header className="topbar">
          <div>
            <h1>{heading.title}</h1>
            <p className="subtitle">{heading.subtitle}</p>
          </div>
          <IconButton label="刷新状态" onPress={() => void model.refreshAll()} busy={loading}>
            <RefreshCw size={18} className={loading ? 'spin' : undefined} aria-hidden="true" />
          </IconButton>
        </header>

        {model.error ? <ErrorNotice error={model.error} /> : null}

        {loading ? <LoadingBand /> : null}

        {showPage ? (
          <Activity mode={loading ? 'hidden' : 'visible'}>
            {page === 'install' ? (
              <PartBoundary key="install" part="install-page">
              <InstallPage
                system={model.system}
                config={model.config}
                installPackages={model.installPackages}
                selectedPackages={model.selectedPackages}
                onSelectedPackagesChange={model.setSelectedPackages}
                downloading={model.installRunning}
                installProgress={model.installProgress}
                downloadResult={model.downloadResult}
                installLog={model.installLog}
                downloadError={model.downloadError}
                onDownload={() => void model.downloadPackages()}
                onGoToConfig={() => model.setPage('config')}
                onRefresh={() => void model.refreshAll()}
              />
              </PartBoundary>
            ) : (
              <PartBoundary key="config" part="config-page">
                {configCode.state === 'ready' ? (
                  <configCode.code
                    providers={model.providers}
                    config={model.config}
                    newApiStatus={model.newApiStatus}
                    envProxy={model.envProxy}
                    onConfig={model.setConfig}
                    onEnvProxy={model.setEnvProxy}
                    onProviderWritten={() => void model.refreshAll({ keepPage: true })}
                    codexInstalled={model.system?.codexInstalled === true}
                  />
                ) : configCode.state === 'loading' ? (
                  <LoadingBand label="正在打开配置页面" />
                ) : (
                  <section className="panel wide">
                    <Notice kind="error" title="配置页面未能打开" detail="请重试；仍打不开时请重新启动助手。" />
                    <div className="button-row">
                      <button type="button" className="secondary" onClick={configCode.retry}>
                        重试
                      </button>
                    </div>
                  </section>
                )}
              </PartBoundary>
            )}
          </Activity>
        ) : null}
      </main>
    </div>
  );
}
