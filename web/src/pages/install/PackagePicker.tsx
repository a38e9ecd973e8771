import { api, fireAndForget } from '../../api/bridge';
import type { DownloadBatchResult, InstallPackage } from '../../api/types';
import type { ProgressMap } from '../../app/appState';
import { Notice, StatusIcon } from '../../components/shared';
import { packagePercent, packageRowState, progressLine, toggleSelection } from './derive';
import './PackagePicker.css';

export interface PackagePickerProps {
  packages: InstallPackage[];
  selected: string[];
  onChange: (ids: string[]) => void;
  progress: ProgressMap;
  result: DownloadBatchResult | null;
}

export function PackagePicker({ packages, selected, onChange, progress, result }: PackagePickerProps) {
  if (packages.length === 0) {
    return (
      <Notice kind="blocked" title="当前系统没有可用安装包" detail="首版只提供 macOS 和 Windows 对应安装包。" />
    );
  }
  return (
    <ul className="package-list" aria-label="安装包">
      {packages.map((pkg) => {
        const entry = progress[pkg.id];
        const outcome = result?.results.find((r) => r.packageId === pkg.id);
        const ticked = selected.includes(pkg.id);
        const state = packageRowState(pkg, entry, outcome);
        const percent = packagePercent(entry, outcome);
        const showMeter = entry !== undefined || outcome !== undefined;
        return (
          <li key={pkg.id} className={`package-row ${state}${ticked ? ' selected' : ''}`}>
            <input
              type="checkbox"
              className="package-check"
              aria-label={pkg.name}
              checked={ticked}
              onChange={() => onChange(toggleSelection(selected, pkg.id))}
            />
            <div className="package-main">
              <div className="package-title">
                <strong>{pkg.name}</strong>
                <span className="chip">{pkg.category === 'codex' ? '推荐' : '可选'}</span>
              </div>
              <p className="package-description">
                {pkg.description} · {pkg.sourceHost}
              </p>
              <small className="package-hint">{pkg.installHint}</small>
              {showMeter ? (
                <div
                  className="meter"
                  role="progressbar"
                  aria-label={`${pkg.name} 进度`}
                  aria-valuemin={0}
                  aria-valuemax={100}
                  aria-valuenow={percent}
                >
                  <span className="meter-fill" style={{ transform: `scaleX(${percent / 100})` }} />
                </div>
              ) : null}
              {entry ? <small className="package-progress">{progressLine(entry)}</small> : null}
              {outcome?.sha256 ? <code className="package-digest">SHA-256: {outcome.sha256}</code> : null}
            </div>
            <div className="package-actions">
              {state !== 'idle' ? <StatusIcon kind={state} /> : null}
              {outcome?.path && entry?.status !== 'installed' ? (
                <button
                  type="button"
                  className="secondary slim"
                  onClick={() => fireAndForget(api.openInstaller(pkg.id, outcome.path ?? ''))}
                >
                  打开安装包
                </button>
              ) : null}
            </div>
          </li>
        );
      })}
    </ul>
  );
}
