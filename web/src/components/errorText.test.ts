import { describe, expect, it } from 'vitest';
import { DETAIL_LIMIT, readableDetail, readableError } from './errorText';

const network = (detail: string) => ({ code: 'network_error', message: '网络请求没有完成。', detail });

describe('readable errors', () => {
  it.each([
    // The HTTP client's own words name what happened; the action follows from it.
    [network('HTTP status 503 Service Unavailable from https://api.example/v1/models'), /服务暂时不可用（HTTP 503）/],
    [network('HTTP status 401 Unauthorized from https://api.example/'), /检查密钥/],
    [network('HTTP status 404 Not Found for the setup script'), /没有这个地址（HTTP 404）/],
    [network('HTTP status 429 Too Many Requests from https://api.example/'), /稍等片刻/],
    [network('GET https://api.example/: Could not resolve host: api.example'), /找不到服务器的地址/],
    [network('GET https://api.example/: Connection timed out after 12001 milliseconds'), /没有及时响应/],
    [network('GET https://api.example/: Failed to connect to api.example port 443: Connection refused'), /无法连接到服务器/],
    [network('GET https://api.example/: SSL certificate problem: self-signed certificate'), /安全连接没有建立/],
    [network('error decoding response body: the reply is not JSON'), /登录页/],
    [network('something else entirely'), /^检查网络连接后再试。$/],
    [{ code: 'file_error', message: '文件操作没有完成。', detail: 'open: Permission denied (os error 13)' }, /没有权限/],
    [{ code: 'file_error', message: '文件操作没有完成。', detail: 'write: No space left on device (os error 28)' }, /磁盘空间不足/],
    [{ code: 'download_incomplete', message: '下载大小与服务端声明不一致，已停止保存。' }, /重新下载/],
    [{ code: 'config_parse_error', message: 'Codex 配置文件无法解析。', detail: 'line 3' }, /恢复一个备份/],
  ])('%o advises %s, under its own headline', (error, action) => {
    const readable = readableError(error);
    expect(readable.headline).toBe(error.message);
    expect(readable.action).toMatch(action);
  });

  it('adds no action where the message already says what to do', () => {
    expect(readableError({ code: 'fix_target_exists', message: '请手动合并这两份设置。' }).action).toBeNull();
  });

  it.each<[string | null | undefined, string | null]>([
    [null, null],
    [undefined, null],
    ['   ', null],
    ['line 3,\n  column 7:\tunexpected', 'line 3, column 7: unexpected'],
    ['<!DOCTYPE html><html><head><title>Attention Required! | Cloudflare</title></head><body><div>blocked</div></body></html>',
      '网页标题：Attention Required! | Cloudflare'],
    ['<html><body><h1>502 Bad Gateway</h1><hr><center>nginx</center></body></html>', '502 Bad Gateway nginx'],
    ['<title>A &amp; B &#x4e2d;</title>', '网页标题：A & B 中'],
    ['a < b and c > d', 'a < b and c > d'],
  ])('detail %j reads %j', (detail, shown) => {
    expect(readableDetail(detail)).toBe(shown);
  });

  it('caps a long detail by characters, not bytes', () => {
    const long = '错'.repeat(DETAIL_LIMIT + 50);
    expect(readableDetail(long)).toBe(`${'错'.repeat(DETAIL_LIMIT)}…`);
  });
});
