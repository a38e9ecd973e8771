import type { ErrorValue } from '../api/types';

/** The longest detail shown; the rest is cut with an ellipsis. */
export const DETAIL_LIMIT = 300;

/** An error as the page shows it: the backend's headline, one next step, the raw detail. */
export interface ReadableError {
  headline: string;
  action: string | null;
  detail: string | null;
}

/** What to do next, for the program's own error codes whose message does not already say it. */
const ACTIONS: Record<string, string> = {
  download_incomplete: '检查网络后重新下载；仍然失败时请稍后再试。',
  empty_download: '检查网络后重新下载；仍然失败时请稍后再试。',
  download_too_large: '检查网络后重新下载；仍然失败时请稍后再试。',
  download_not_installer: '网络可能返回了登录页或错误页，检查网络后重新下载。',
  download_running: '等当前下载结束后再试。',
  state_locked: '稍等片刻后重试。',
  config_missing: '在上方选择一条线路，写入配置后再试。',
  provider_missing: '重新写入一条线路的配置，或在“配置检查”中查看问题。',
  model_missing: '重新写入一条线路的配置，或在“配置检查”中查看问题。',
  provider_table_missing: '重新写入一条线路的配置，或在“配置检查”中查看问题。',
  wire_api_unsupported: '在“配置检查”中修复，或重新写入这条线路的配置。',
  credential_invalid: '重新粘贴密钥，写入配置后再试。',
  backup_corrupt: '换一个备份恢复。',
  backup_missing: '刷新状态后，从列表中重新选择备份。',
  home_dir_missing: '确认当前用户的主目录存在后重新打开本程序。',
  internal_error: '请重试；仍然失败时，请重新打开本程序。',
};

/** The next step for a network failure, read from the HTTP client's own words. */
function networkAction(detail: string): string {
  const status = /HTTP status (\d{3})/.exec(detail)?.[1];
  if (status !== undefined) {
    const code = Number(status);
    if (code === 401 || code === 403) return `服务拒绝了请求（HTTP ${status}）：检查密钥是否正确、是否仍然有效。`;
    if (code === 404) return `服务上没有这个地址（HTTP ${status}）：检查服务地址，或稍后再试。`;
    if (code === 429) return `请求太频繁（HTTP ${status}）：稍等片刻再试。`;
    if (code >= 500) return `服务暂时不可用（HTTP ${status}）：这是服务端的问题，请稍后再试。`;
    return `服务没有接受请求（HTTP ${status}）：请稍后再试。`;
  }
  if (/resolve (host|proxy)/i.test(detail)) return '找不到服务器的地址：检查网络是否已连接。';
  if (/timed out|timeout/i.test(detail)) return '服务器没有及时响应：网络可能较慢，请稍后再试。';
  if (/couldn't connect|could not connect|failed to connect|connection refused/i.test(detail)) {
    return '无法连接到服务器：检查网络连接；如果使用代理，确认代理软件已打开。';
  }
  if (/ssl|tls|certificate/i.test(detail)) {
    return '安全连接没有建立：网络可能拦截了连接（例如需要先登录的 Wi-Fi），换个网络后再试。';
  }
  if (/not json|decoding/i.test(detail)) return '服务返回的不是预期的数据，可能是网络返回了登录页；请稍后再试。';
  return '检查网络连接后再试。';
}

function fileAction(detail: string): string {
  if (/permission denied|operation not permitted/i.test(detail)) return '没有权限：检查这个文件或文件夹的权限后再试。';
  if (/no space left|disk quota/i.test(detail)) return '磁盘空间不足：清理一些空间后再试。';
  if (/read-only file system/i.test(detail)) return '这个位置只能读取，不能写入。';
  return '确认文件没有被其他程序占用后再试。';
}

function actionFor(error: ErrorValue, detail: string): string | null {
  switch (error.code) {
    case 'network_error':
      return networkAction(detail);
    case 'file_error':
      return fileAction(detail);
    case 'json_error':
      return '服务可能暂时异常，请稍后再试。';
    case 'config_parse_error':
      return '打开 config.toml 按提示的位置修改，或恢复一个备份。';
    default:
      return ACTIONS[error.code] ?? null;
  }
}

const ENTITIES: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' };

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, name: string) => {
    if (name.startsWith('#')) {
      const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return ENTITIES[name.toLowerCase()] ?? whole;
  });
}

const HTML_PAGE = /<\s*(!doctype|html|head|body|title|div|p|h1|center)\b/i;

/**
 * A raw detail made fit to read: an HTML page reduced to its title (or its
 * text), white space collapsed, and at most DETAIL_LIMIT characters.
 */
export function readableDetail(detail: string | null | undefined): string | null {
  if (detail === null || detail === undefined) return null;
  let text = detail;
  if (HTML_PAGE.test(text)) {
    const title = /<title[^>]*>([\s\S]*?)<\/title>/i.exec(text)?.[1];
    text = title !== undefined && title.trim() !== '' ? `网页标题：${title}` : text.replace(/<[^>]*>/g, ' ');
  }
  text = decodeEntities(text).replace(/\s+/g, ' ').trim();
  if (text === '') return null;
  const characters = [...text];
  return characters.length > DETAIL_LIMIT ? `${characters.slice(0, DETAIL_LIMIT).join('')}…` : text;
}

export function readableError(error: ErrorValue): ReadableError {
  const raw = error.detail ?? '';
  return { headline: error.message, action: actionFor(error, raw), detail: readableDetail(error.detail) };
}
