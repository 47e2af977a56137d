import { isAxiosError, isCancel } from 'axios';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostHttp, hostSql, hostWindow, invoke, isHost } from './host-bridge';
import { getApiClient, setConfigSource } from './service/api-client';
import { AddressRefusedError, describeError, isNetworkError } from './service/errors';
import { installFakeHost, type FakeHost } from './service/testing/fake-host';

let host: FakeHost | undefined;

afterEach(() => {
  host?.uninstall();
  host = undefined;
  vi.useRealTimers();
});

describe('bridge', () => {
  it('is present only when the host registered its handler', () => {
    expect(isHost()).toBe(false);
    host = installFakeHost({});
    expect(isHost()).toBe(true);
  });

  it('rejects outside the host without calling anything', async () => {
    await expect(invoke('secret_get', { key: 'api_token' })).rejects.toThrow(/unavailable outside the kiosk window/);
  });

  it('resolves with the host result and passes the arguments as one object', async () => {
    host = installFakeHost({ secret_get: (args) => `value of ${String(args.key)}` });
    await expect(invoke<string>('secret_get', { key: 'api_token' })).resolves.toBe('value of api_token');
    await invoke('provisioning_read').catch(() => undefined);
    expect(host.calls).toEqual([
      { name: 'secret_get', args: { key: 'api_token' } },
      { name: 'provisioning_read', args: {} },
    ]);
  });

  it.each<[string, unknown]>([
    ['an Error', new Error('invalid args `key` for command `secret_get`: expected string')],
    ['a bare string', 'invalid args `key` for command `secret_get`: expected string'],
    ['an object with a message', { message: 'invalid args `key` for command `secret_get`: expected string' }],
  ])('turns a rejection carrying %s into an Error with the host message', async (_label, reason) => {
    window.webkit = { messageHandlers: { ledrona: { postMessage: () => Promise.reject(reason) } } };
    const error = await invoke('secret_get', { key: 5 }).catch((e: unknown) => e);
    delete window.webkit;
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe('invalid args `key` for command `secret_get`: expected string');
  });

  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['decorations', () => hostWindow.setDecorations(false), 'window_set_decorations', { decorated: false }],
    ['fullscreen', () => hostWindow.setFullscreen(true), 'window_set_fullscreen', { fullscreen: true }],
    ['window state', () => hostWindow.state(), 'window_state', {}],
    ['sql load', () => hostSql.load('sqlite:offline_queue.db'), 'sql_load', { db: 'sqlite:offline_queue.db' }],
    ['sql execute', () => hostSql.execute(3, 'DELETE FROM t WHERE id = $1', ['x']), 'sql_execute', { rid: 3, query: 'DELETE FROM t WHERE id = $1', values: ['x'] }],
    ['sql select', () => hostSql.select(3, 'SELECT 1'), 'sql_select', { rid: 3, query: 'SELECT 1', values: [] }],
    ['sql close', () => hostSql.close(3), 'sql_close', { rid: 3 }],
    ['http open', () => hostHttp.open('GET', 'https://a.ledrona.ch/', [['Accept', '*/*']], null), 'http_open', { method: 'GET', url: 'https://a.ledrona.ch/', headers: [['Accept', '*/*']], body: null }],
    ['http send', () => hostHttp.send(9), 'http_send', { rid: 9 }],
    ['http read', () => hostHttp.read(9), 'http_read', { rid: 9 }],
    ['http cancel', () => hostHttp.cancel(9), 'http_cancel', { rid: 9 }],
    ['http close', () => hostHttp.close(9), 'resource_close', { rid: 9 }],
  ])('sends %s as the named service', async (_label, call, name, args) => {
    host = installFakeHost({ [name]: () => null });
    await call();
    expect(host.calls).toEqual([{ name, args }]);
  });
});

// A host HTTP service in memory: replies are scripted per test; reads can be
// held open until the request is cancelled, as the real service does.
type Script = {
  status?: number;
  statusText?: string;
  headers?: [string, string][];
  chunks?: Uint8Array[];
  openError?: string;
  sendError?: string;
  holdRead?: boolean;
  holdSend?: boolean;
};

function fakeHttpHost(script: Script) {
  let cancelled = false;
  const waiters: Array<() => void> = [];
  const hold = () =>
    new Promise<never>((_resolve, reject) => {
      waiters.push(() => reject(new Error('Request cancelled')));
    });
  const chunks = [...(script.chunks ?? [])];
  const fake = installFakeHost({
    http_open: () => {
      if (script.openError) throw new Error(script.openError);
      return 7;
    },
    http_send: () => {
      if (script.sendError) throw new Error(script.sendError);
      if (script.holdSend) return hold();
      return { status: script.status ?? 200, statusText: script.statusText ?? 'OK', url: 'final', headers: script.headers ?? [] };
    },
    http_read: () => {
      if (cancelled) throw new Error('Request cancelled');
      if (script.holdRead && chunks.length === 0) return hold();
      const next = chunks.shift();
      return next === undefined ? { chunk: '', done: true } : { chunk: Buffer.from(next).toString('base64'), done: false };
    },
    http_cancel: () => {
      cancelled = true;
      waiters.splice(0).forEach((fail) => fail());
      return null;
    },
    resource_close: () => null,
  });
  return fake;
}

function split(text: string, ...cuts: number[]): Uint8Array[] {
  const bytes = new TextEncoder().encode(text);
  const out: Uint8Array[] = [];
  let start = 0;
  for (const cut of [...cuts, bytes.length]) {
    out.push(bytes.slice(start, cut));
    start = cut;
  }
  return out;
}

describe('host transport', () => {
  beforeEach(() => {
    setConfigSource(() => ({ apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: 'tok' }));
  });

  it('sends the request and reads a body streamed in several chunks', async () => {
    const body = JSON.stringify({ data: [{ name: 'Équipe scène — café' }] });
    // The cuts fall inside multi-byte characters.
    host = fakeHttpHost({ chunks: split(body, 20, 21, 33), headers: [['Content-Type', 'application/json'], ['X-Trace', 'a']] });
    setConfigSource(() => ({ apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: 'tok' }));

    const reply = await getApiClient().post('/kiosk/scan', { code: 'ITM 1' }, { params: { a: 'x y', b: null } });

    expect(reply.data).toEqual({ data: [{ name: 'Équipe scène — café' }] });
    expect(reply.status).toBe(200);
    expect(reply.headers['x-trace']).toBe('a');
    const open = host.calls[0];
    expect(open.name).toBe('http_open');
    expect(open.args.method).toBe('POST');
    expect(open.args.url).toBe('https://app.ledrona.ch/api/v1/kiosk/scan?a=x+y');
    expect(Buffer.from(String(open.args.body), 'base64').toString('utf8')).toBe('{"code":"ITM 1"}');
    expect(Object.fromEntries((open.args.headers as [string, string][]).map(([k, v]) => [k.toLowerCase(), v]))).toMatchObject({
      authorization: 'Bearer tok',
      'content-type': 'application/json',
      accept: 'application/json, text/plain, */*',
    });
    expect(host.names()).toEqual(['http_open', 'http_send', 'http_read', 'http_read', 'http_read', 'http_read', 'http_read', 'resource_close']);
  });

  it.each<[string, Script, unknown]>([
    ['a text body as text', { chunks: split('<html>busy</html>', 5) }, '<html>busy</html>'],
    ['an empty 204 body as empty text', { status: 204, chunks: [] }, ''],
  ])('reads %s', async (_label, script, data) => {
    host = fakeHttpHost(script);
    const reply = await getApiClient().get('/renters');
    expect(reply.data).toBe(data);
  });

  it('fails with the reply attached for a status outside 200-299', async () => {
    host = fakeHttpHost({ status: 422, statusText: 'Unprocessable', chunks: split('{"message":"taken"}', 4) });
    const error = await getApiClient().patch('/items/1', { code: 'x' }).catch((e: unknown) => e);
    expect(isAxiosError(error) && error.message).toBe('Request failed with status code 422');
    expect(isAxiosError(error) && error.response?.data).toEqual({ message: 'taken' });
    expect(isNetworkError(error)).toBe(false);
  });

  const REFUSAL = 'url not allowed on the configured scope: ';
  it.each<[string, string, Script, string, string]>([
    ['an address outside the scope', 'https://evil.example/', { openError: `${REFUSAL}https://evil.example/` }, 'out-of-scope', 'Adresse refusée'],
    ['an address that is not a URL', 'app.ledrona.ch/api/v1', { openError: `${REFUSAL}app.ledrona.ch/api/v1` }, 'not-a-url', 'Adresse invalide'],
    ['a redirection out of the scope', 'https://app.ledrona.ch/x', { sendError: `${REFUSAL}https://evil.example/` }, 'out-of-scope', 'Adresse refusée'],
  ])('fails with its own refusal, not a transport failure, for %s', async (_label, url, script, reason, text) => {
    host = fakeHttpHost(script);
    setConfigSource(() => ({ apiBaseUrl: '', apiToken: '' }));
    const error = await getApiClient().get(url).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AddressRefusedError);
    expect((error as AddressRefusedError).reason).toBe(reason);
    expect(isNetworkError(error)).toBe(false);
    expect(describeError(error)).toMatch(new RegExp(`^${text} — `));
    if (script.sendError) expect(host.names()).toContain('resource_close');
  });

  it('keeps other host failures transport failures', async () => {
    host = fakeHttpHost({ sendError: 'Could not connect to 127.0.0.1: Connection refused' });
    const error = await getApiClient().get('/renters').catch((e: unknown) => e);
    expect(isNetworkError(error)).toBe(true);
    expect((error as Error).message).toBe('Could not connect to 127.0.0.1: Connection refused');
    expect(host.names()).toContain('resource_close');
  });

  it('turns a cancellation by the caller during the body into a transport failure', async () => {
    host = fakeHttpHost({ chunks: split('{"partial":', 3), holdRead: true });
    const controller = new AbortController();
    const pending = getApiClient().get('/movements', { signal: controller.signal }).catch((e: unknown) => e);
    await vi.waitFor(() => expect(host?.names().filter((n) => n === 'http_read').length).toBeGreaterThanOrEqual(3));
    controller.abort();
    const error = await pending;
    // axios reports a caller's cancellation as its own "canceled" failure, still without a reply.
    expect(isNetworkError(error)).toBe(true);
    expect(isCancel(error)).toBe(true);
    expect(host.names()).toContain('http_cancel');
    expect(host.names()).toContain('resource_close');
  });

  it('sends nothing when the caller cancelled before the request started', async () => {
    host = fakeHttpHost({});
    const controller = new AbortController();
    controller.abort();
    const error = await getApiClient().get('/renters', { signal: controller.signal }).catch((e: unknown) => e);
    expect(isNetworkError(error)).toBe(true);
    expect(host.names()).not.toContain('http_open');
  });

  it('cancels the request on the host when the time-out fires', async () => {
    vi.useFakeTimers();
    host = fakeHttpHost({ holdSend: true });
    const pending = getApiClient().get('/renters', { timeout: 5000 }).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(4999);
    expect(host.names()).not.toContain('http_cancel');
    await vi.advanceTimersByTimeAsync(1);
    const error = await pending;
    expect(isNetworkError(error)).toBe(true);
    expect((error as Error).message).toBe('timeout of 5000ms exceeded');
    expect(host.names()).toContain('http_cancel');
  });

  it('joins base and path by plain concatenation', async () => {
    host = fakeHttpHost({});
    setConfigSource(() => ({ apiBaseUrl: 'https://app.ledrona.ch/api/v1/', apiToken: '' }));
    await getApiClient().get('renters', { params: [['tag_ids[]', 3], ['tag_ids[]', 7]] });
    expect(host.calls[0].args.url).toBe('https://app.ledrona.ch/api/v1/renters?tag_ids%5B%5D=3&tag_ids%5B%5D=7');
    expect((host.calls[0].args.headers as [string, string][]).some(([k]) => k.toLowerCase() === 'authorization')).toBe(false);
  });

  it('answers "mock://" base URLs from the demo backend, never the host', async () => {
    host = fakeHttpHost({});
    setConfigSource(() => ({ apiBaseUrl: 'mock://festival', apiToken: 'tok' }));
    const reply = await getApiClient().post('/kiosk/scan', { code: 'itm-tlk-002' });
    expect(reply.data).toMatchObject({ found: true, item: { name: 'Talkie festival' } });
    expect(host.calls).toEqual([]);
  });
});
