import { Info, RotateCcw, TriangleAlert } from 'lucide-react';
import type { CodexVerification, WriteResult } from '../../api/types';
import { Notice, PathText, StatusIcon } from '../../components/shared';
import { fixHeadline, verdictText, type VerdictText } from './derive';
import { SessionSwitchNotice } from './DiffPreview';
import './WriteOutcome.css';

/** Asks for a backup to be restored: its preview and a confirmation come first. */
export type RestoreRequest = (backupName: string) => void;

/** The verdict's mark: a warning sign for warnings, none but a quiet "i" without a verdict. */
export function VerdictIcon({ verdict }: { verdict: VerdictText }) {
  if (verdict.kind === 'unknown') return <Info size={16} className="status-icon" aria-hidden="true" />;
  if (verdict.kind === 'warnings') {
    return <TriangleAlert size={16} className="status-icon" role="img" aria-label="警告" aria-hidden={false} />;
  }
  return <StatusIcon kind={verdict.tone} />;
}

/** The verdict in words, then each warning Codex would give, one a line. */
export function VerdictWords({ verdict }: { verdict: VerdictText }) {
  return (
    <>
      <span className="verification-message">{verdict.text}</span>
      {verdict.warnings.length > 0 ? (
        <ul className="verification-warnings" aria-label="Codex 的提示">
          {verdict.warnings.map((warning, index) => (
            <li key={`${index}-${warning}`}>{warning}</li>
          ))}
        </ul>
      ) : null}
    </>
  );
}

/**
 * What the installed Codex said of the configuration just written, with the
 * Codex that said it: it loads it, loads it with warnings (listed), refuses
 * it, or gave no verdict. A refusal offers the backup the change took;
 * nothing is put back unless the user asks and confirms.
 */
export function VerificationLine(props: {
  verification: CodexVerification;
  /** The backup taken before the change, if one was. */
  backupName: string | null;
  onRestoreBackup?: RestoreRequest;
}) {
  const { verification, backupName, onRestoreBackup } = props;
  const verdict = verdictText(verification);
  const refused = verdict.kind === 'refused';
  return (
    <div className={`verification ${verdict.tone}`}>
      <div className="verification-text" role={refused ? 'alert' : 'status'}>
        <VerdictIcon verdict={verdict} />
        <VerdictWords verdict={verdict} />
        <small className="verification-path">
          <PathText path={verification.codexPath} copy={false} />
        </small>
      </div>
      {refused && backupName !== null && onRestoreBackup ? (
        <button type="button" className="secondary slim" onClick={() => onRestoreBackup(backupName)}>
          <RotateCcw size={14} aria-hidden="true" />
          恢复写入前的备份
        </button>
      ) : null}
    </div>
  );
}

/**
 * A change's result: its message (for a fix, said only as far as Codex bears
 * it out), what the user should know about how it was made, what the change
 * of line did to Codex's session lists, and the installed Codex's verdict on
 * it (none without a Codex).
 */
export function WriteOutcome(props: {
  result: WriteResult;
  /** The message takes focus from script (a form's result). */
  focusable?: boolean;
  /** The result is a fix's: its headline claims a fix only when Codex loads the result. */
  fix?: boolean;
  onRestoreBackup?: RestoreRequest;
}) {
  const { result } = props;
  const headline = props.fix ? fixHeadline(result) : { tone: 'ok' as const, title: result.message, detail: null };
  const sessionMessage = result.sessionSwitch?.message.trim() ?? '';
  return (
    <>
      <Notice kind={headline.tone} title={headline.title} detail={headline.detail} focusable={props.focusable} />
      {result.notice ? <Notice kind="warning" title={result.notice} /> : null}
      {sessionMessage !== '' ? <SessionSwitchNotice message={sessionMessage} /> : null}
      {result.verification ? (
        <VerificationLine
          verification={result.verification}
          backupName={result.backup?.name ?? null}
          onRestoreBackup={props.onRestoreBackup}
        />
      ) : null}
    </>
  );
}
