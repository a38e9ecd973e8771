import { Info, RotateCcw } from 'lucide-react';
import type { CodexVerification, StatusKind, WriteResult } from '../../api/types';
import { Notice, PathText, StatusIcon } from '../../components/shared';
import { verificationText } from './derive';
import './WriteOutcome.css';

/** Asks for a backup to be restored: its preview and a confirmation come first. */
export type RestoreRequest = (backupName: string) => void;

function verificationKind(verification: CodexVerification): StatusKind {
  if (verification.accepted === true) return 'ok';
  if (verification.accepted === false) return 'error';
  return 'idle';
}

/**
 * What the installed Codex said of the configuration just written, with the
 * Codex that said it. A refusal offers the backup the change took; nothing is
 * put back unless the user asks and confirms.
 */
export function VerificationLine(props: {
  verification: CodexVerification;
  /** The backup taken before the change, if one was. */
  backupName: string | null;
  onRestoreBackup?: RestoreRequest;
}) {
  const { verification, backupName, onRestoreBackup } = props;
  const kind = verificationKind(verification);
  const refused = verification.accepted === false;
  return (
    <div className={`verification ${kind}`}>
      <div className="verification-text" role={refused ? 'alert' : 'status'}>
        {verification.accepted === null ? (
          <Info size={16} className="status-icon" aria-hidden="true" />
        ) : (
          <StatusIcon kind={kind} />
        )}
        <span className="verification-message">{verificationText(verification)}</span>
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
 * A change's result: its message, what the user should know about how it was
 * made, and the installed Codex's verdict on it (none without a Codex).
 */
export function WriteOutcome(props: {
  result: WriteResult;
  /** The message takes focus from script (a form's result). */
  focusable?: boolean;
  onRestoreBackup?: RestoreRequest;
}) {
  const { result } = props;
  return (
    <>
      <Notice kind="ok" title={result.message} focusable={props.focusable} />
      {result.notice ? <Notice kind="warning" title={result.notice} /> : null}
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
