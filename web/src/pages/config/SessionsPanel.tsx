import { Check, Copy, History, LoaderCircle } from 'lucide-react';
import { api } from '../../api/bridge';
import type { CodexConfigState, SessionOverview, SessionSummary } from '../../api/types';
import { useLatest, useOnChange } from '../../app/latest';
import { copyText, SectionHeader, useCopiedFlag } from '../../components/shared';
import { QuietNote } from './DiffPreview';
import { localTimeText, providerName, sessionLineRows } from './derive';
import './SessionsPanel.css';

/** One session of another line: when, what it began with, and how to go on with it. */
function OtherSession({ session }: { session: SessionSummary }) {
  const [copied, setCopied] = useCopiedFlag();
  const when = localTimeText(session.startedAt) ?? session.startedAt;
  const line = providerName(session.provider);
  return (
    <li className="other-session">
      <div className="other-session-head">
        <span className="other-session-time">{when}</span>
        <span className="chip">{line}</span>
      </div>
      <p className="other-session-message">{session.firstMessage || '（没有记录到首条消息）'}</p>
      <div className="other-session-command">
        <code>{session.resumeCommand}</code>
        <button
          type="button"
          className="secondary slim"
          aria-label={copied ? `已复制：${when} 的继续命令` : `复制 ${when} 的继续命令`}
          onClick={() => void copyText(session.resumeCommand).then(setCopied)}
        >
          {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
          {copied ? '已复制' : '复制命令'}
        </button>
      </div>
    </li>
  );
}

/**
 * "会话": Codex's sessions per line. Codex's own lists (the desktop app,
 * `codex resume --last`) show only the sessions of the line configured now,
 * so after a switch the others seem gone; here every line's count shows,
 * the current line first ("至少" when a bound cut the count), and the latest
 * sessions of the other lines, each with the command that continues it on
 * its own line. Read when the page opens and again for every new
 * configuration state (a write, a restore, a fix).
 */
export function SessionsPanel({ config }: { config: CodexConfigState | null }) {
  const sessions = useLatest<SessionOverview>();
  const { start } = sessions;
  useOnChange(config, () => start(() => api.listCodexSessions()));
  const overview = sessions.value;

  return (
    <section className="panel wide sessions-panel" aria-labelledby="sessions-title" aria-busy={sessions.status === 'waiting'}>
      <SectionHeader id="sessions-title" icon={History} title="会话" />
      {sessions.status === 'waiting' && !overview ? (
        <p className="quiet-note">
          <LoaderCircle size={14} className="spin" aria-hidden="true" />
          <span>正在读取 Codex 会话</span>
        </p>
      ) : null}
      {sessions.status === 'failed' ? (
        <QuietNote text="暂时无法读取 Codex 会话。" title={sessions.error?.message} />
      ) : null}
      {overview && overview.sessions.length === 0 ? <p className="quiet-note">还没有 Codex 会话。</p> : null}
      {overview && overview.sessions.length > 0 ? (
        <ul className="session-lines" aria-label="各线路的会话数">
          {sessionLineRows(overview).map((row) => (
            <li key={row.key} className={row.current ? 'current' : undefined}>
              <span className="session-line-name">{row.name}</span>
              {row.current ? <span className="chip">当前线路</span> : null}
              <strong>{row.count}</strong>
            </li>
          ))}
        </ul>
      ) : null}
      {overview && overview.others.length > 0 ? (
        <>
          <h3 className="subsection-title">其他线路的最近会话</h3>
          <p className="quiet-note">
            Codex 的会话列表只显示当前线路的会话。复制命令到终端运行，即可在原线路上继续该会话。
          </p>
          <ul className="other-sessions" aria-label="其他线路的最近会话">
            {overview.others.map((session) => (
              <OtherSession key={session.id} session={session} />
            ))}
          </ul>
        </>
      ) : null}
    </section>
  );
}
