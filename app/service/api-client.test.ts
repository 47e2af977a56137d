import { isAxiosError } from 'axios';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getApiClient, resetApiClient, setConfigSource, type ApiClient } from './api-client';
import { testConnection } from './connection-test';
import { isNetworkError } from './errors';
import { loadFreshPage } from './window-navigation';
import { createFakeHttpService, installFakeHost } from './testing/fake-host';

vi.mock('./window-navigation', () => ({ loadFreshPage: vi.fn() }));

type Sent = { url: string; method: string; headers: Record<string, string>; body?: string; signal: AbortSignal };
type Answer = { status: number; body?: string; statusText?: string } | Error | 'hang';

let sent: Sent[];
let answer: Answer;

function lowerHeaders(headers: Record<string, string>): Record<string, string> {
  return Object.fromEntries(Object.entries(headers).map(([k, v]) => [k.toLowerCase(), v]));
}

// The web view's own fetch, as a plain browser has it.
function stubFetch() {
  vi.stubGlobal(
    'fetch',
    vi.fn((url: string, init: Omit<Sent, 'url'>) => {
      sent.push({ url, ...init, headers: lowerHeaders(init.headers) });
      const a = answer;
      if (a === 'hang') {
        return new Promise((_resolve, reject) => {
          init.signal.addEventListener('abort', () => reject(new DOMException('This operation was aborted', 'AbortError')));
        });
      }
      if (a instanceof Error) return Promise.reject(a);
      return Promise.resolve(new Response(a.body ?? null, { status: a.status, statusText: a.statusText ?? '' }));
    }),
  );
}

const BASE = 'https://app.ledrona.ch/api/v1';

beforeEach(() => {
  sent = [];
  answer = { status: 200, body: '{"ok":true}' };
  stubFetch();
  vi.mocked(loadFreshPage).mockClear();
  window.history.replaceState(null, '', '/cockpit');
  setConfigSource(() => ({ apiBaseUrl: BASE, apiToken: 'tok' }));
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('request hook and web view transport', () => {
  it('sends the default headers, the token and a JSON body', async () => {
    await getApiClient().post('/kiosk/scan', { code: 'A' });
    expect(sent[0]).toMatchObject({ url: `${BASE}/kiosk/scan`, method: 'POST', body: '{"code":"A"}' });
    expect(sent[0].headers).toMatchObject({
      authorization: 'Bearer tok',
      'content-type': 'application/json',
      accept: 'application/json, text/plain, */*',
    });
  });

  it('sends no Authorization header with an empty token', async () => {
    setConfigSource(() => ({ apiBaseUrl: BASE, apiToken: '' }));
    await getApiClient().get('/renters');
    expect(sent[0].headers).not.toHaveProperty('authorization');
  });

  it('reads the base URL and token at every request', async () => {
    let config = { apiBaseUrl: BASE, apiToken: 'one' };
    setConfigSource(() => config);
    const client = getApiClient();
    config = { apiBaseUrl: 'https://other.ledrona.ch/api/v1', apiToken: 'two' };
    await client.get('/renters');
    expect(sent[0].url).toBe('https://other.ledrona.ch/api/v1/renters');
    expect(sent[0].headers.authorization).toBe('Bearer two');
  });

  it('keeps the instance base URL when the configured one becomes empty', async () => {
    let url = BASE;
    setConfigSource(() => ({ apiBaseUrl: url, apiToken: '' }));
    const client = getApiClient();
    url = '';
    await client.get('/renters');
    expect(sent[0].url).toBe(`${BASE}/renters`);
  });

  it("leaves out an extra header whose value is an object, whichever method carries the caller's headers", async () => {
    const headers = { 'X-Trace': { id: 7 }, 'X-Kiosk': 'counter-1' } as unknown as Record<string, string>;
    const client = getApiClient();
    await client.get('/renters', { headers });
    await client.post('/kiosk/scan', { code: 'A' }, { headers });
    await client.patch('/items/1', { code: 'B' }, { headers });
    await client.request({ url: '/renters', method: 'get', headers });
    for (const request of sent) {
      expect(request.headers).not.toHaveProperty('x-trace');
      expect(Object.values(request.headers)).not.toContain('[object Object]');
    }
    expect(sent.map((request) => request.headers['x-kiosk'])).toEqual(['counter-1', 'counter-1', 'counter-1', 'counter-1']);
  });

  it('sends a text body unchanged and an absolute URL as it is', async () => {
    await getApiClient().request({ url: 'https://x.ledrona.ch/hook', method: 'put', data: 'not json' });
    expect(sent[0]).toMatchObject({ url: 'https://x.ledrona.ch/hook', method: 'PUT', body: 'not json' });
  });

  it('builds a new instance after a reset', () => {
    const first = getApiClient();
    expect(getApiClient()).toBe(first);
    resetApiClient();
    expect(getApiClient()).not.toBe(first);
  });

  it.each<[string, Answer, unknown]>([
    ['a JSON body parsed', { status: 200, body: '{"data":[1]}' }, { data: [1] }],
    ['a non-JSON body as text', { status: 200, body: '<html/>' }, '<html/>'],
    ['an empty 204 as empty text', { status: 204 }, ''],
  ])('reads %s', async (_label, a, data) => {
    answer = a;
    expect((await getApiClient().get('/x')).data).toEqual(data);
  });

  it('fails a status outside 200-299 with the reply attached', async () => {
    answer = { status: 500, statusText: 'Internal Server Error', body: '{"message":"boom"}' };
    const error = await getApiClient().get('/x').catch((e: unknown) => e);
    expect(isAxiosError(error)).toBe(true);
    expect((error as Error).message).toBe('Request failed with status code 500');
    expect(isAxiosError(error) && error.response).toMatchObject({ status: 500, statusText: 'Internal Server Error', data: { message: 'boom' } });
    expect(isNetworkError(error)).toBe(false);
  });

  it('fails without a reply when fetch itself fails', async () => {
    answer = new TypeError('Failed to fetch');
    const error = await getApiClient().get('/x').catch((e: unknown) => e);
    expect(isNetworkError(error)).toBe(true);
    expect((error as Error).message).toBe('Failed to fetch');
  });

  it('gives up after 15 s without a reply', async () => {
    vi.useFakeTimers();
    answer = 'hang';
    const pending = getApiClient().get('/x').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(sent[0].signal.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const error = await pending;
    expect(isNetworkError(error)).toBe(true);
    expect((error as Error).message).toBe('timeout of 15000ms exceeded');
  });

  it("lets the caller's own signal decide instead of the time-out", async () => {
    vi.useFakeTimers();
    answer = 'hang';
    const controller = new AbortController();
    const pending = getApiClient().get('/x', { signal: controller.signal }).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(sent[0].signal.aborted).toBe(false);
    controller.abort();
    expect(isNetworkError(await pending)).toBe(true);
  });
});

describe('401 rule', () => {
  type Call = (client: ApiClient) => Promise<unknown>;
  const connectionTest: Call = (c) => c.get('/renters', { params: { per_page: 1 } });
  const renterSearch: Call = (c) => c.get('/renters', { params: [['search', ''], ['per_page', 1]] });
  const perPageText: Call = (c) => c.get('/renters', { params: { per_page: '1' } });
  const otherRenters: Call = (c) => c.get('/renters', { params: { per_page: 10 } });
  const scan: Call = (c) => c.post('/kiosk/scan', { code: 'x' });

  it.each<[string, Call, number, string, boolean]>([
    ['the connection test', connectionTest, 401, '/cockpit', false],
    ['a renter search (parameter list)', renterSearch, 401, '/cockpit', true],
    ['per_page given as text', perPageText, 401, '/cockpit', true],
    ['another renter list', otherRenters, 401, '/cockpit', true],
    ['a scan', scan, 401, '/cockpit', true],
    ['a scan on the setup screen', scan, 401, '/setup', false],
    ['a 403', scan, 403, '/cockpit', false],
    ['a 500', scan, 500, '/cockpit', false],
  ])('%s answered %d on %s navigates: %s', async (_label, call, status, path, navigates) => {
    window.history.replaceState(null, '', path);
    answer = { status, body: '{"message":"Unauthenticated."}' };
    const error = await call(getApiClient()).catch((e: unknown) => e);
    expect(isAxiosError(error) && error.response?.status).toBe(status);
    expect(vi.mocked(loadFreshPage).mock.calls).toEqual(navigates ? [['/setup?reason=token-refused']] : []);
  });

  it('forgets the configuration for the rest of the page after sending it to setup', async () => {
    answer = { status: 401 };
    await scan(getApiClient()).catch(() => undefined);
    answer = { status: 200, body: '{}' };
    await getApiClient().get('https://app.ledrona.ch/api/v1/renters');
    expect(sent[1].headers).not.toHaveProperty('authorization');
  });
});

describe('testConnection', () => {
  it.each<[string, Answer, object]>([
    ['a success', { status: 200, body: '{"data":[]}' }, { ok: true, reachable: true, status: 200 }],
    ['401', { status: 401 }, { ok: false, reachable: true, status: 401, message: 'Jeton invalide ou expiré (HTTP 401).' }],
    ['403', { status: 403 }, { ok: false, reachable: true, status: 403, message: 'Jeton invalide ou expiré (HTTP 403).' }],
    ['500', { status: 500 }, { ok: false, reachable: true, status: 500, message: 'Erreur serveur (HTTP 500).' }],
    ['no reply', new TypeError('Failed to fetch'), { ok: false, reachable: false, message: "Serveur injoignable — vérifiez l'URL et votre connexion." }],
  ])('reports %s', async (_label, a, result) => {
    answer = a;
    await expect(testConnection()).resolves.toEqual(result);
    expect(sent[0].url).toBe(`${BASE}/renters?per_page=1`);
    expect(loadFreshPage).not.toHaveBeenCalled();
  });

  it('gives up after 5 s as unreachable', async () => {
    vi.useFakeTimers();
    answer = 'hang';
    const pending = testConnection();
    await vi.advanceTimersByTimeAsync(5000);
    await expect(pending).resolves.toMatchObject({ ok: false, reachable: false });
  });
});

describe('host HTTP module', () => {
  afterEach(() => {
    vi.doUnmock('./host-http');
    delete window.webkit;
  });

  it('fails closed when the module cannot be loaded, and loads it again for the next request', async () => {
    vi.resetModules();
    let attempts = 0;
    vi.doMock('./host-http', async (importOriginal) => {
      attempts += 1;
      if (attempts === 1) throw new Error('chunk failed to load');
      return importOriginal();
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const fresh = await import('./api-client');
    const http = createFakeHttpService(async () => ({ status: 200, body: '{"data":[]}' }));
    installFakeHost(http.handlers);
    fresh.setConfigSource(() => ({ apiBaseUrl: BASE, apiToken: 'tok' }));
    const client = fresh.getApiClient();

    const failures = await Promise.all([client.get('/a'), client.get('/b')].map((p) => p.catch((e: unknown) => e)));
    for (const failure of failures) {
      expect(isNetworkError(failure)).toBe(true);
      expect((failure as Error).message).toBe("Le module réseau du kiosk n'a pas pu être chargé — réessayez ; s'il manque encore, redémarrez le kiosk.");
    }
    expect(sent).toEqual([]);
    expect(warn.mock.calls.filter((c) => String(c[0]).startsWith('[API]'))).toHaveLength(1);

    await client.get('/c');
    expect(http.requests.map((r) => r.url)).toEqual([`${BASE}/c`]);
    expect(sent).toEqual([]);
  });

  it('gives up on a body that never ends after 15 s, and cancels it on the host', async () => {
    let bodyStalls = false;
    const http = createFakeHttpService(async () => ({ status: 200, body: '{"data":', bodyStalls }));
    const host = installFakeHost(http.handlers);
    resetApiClient();
    // The host module is loaded before the clock stops.
    await getApiClient().get('/renters');
    host.calls.length = 0;
    bodyStalls = true;
    vi.useFakeTimers();
    const pending = getApiClient().get('/renters').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(host.names()).not.toContain('http_cancel');
    await vi.advanceTimersByTimeAsync(1);
    const error = await pending;
    expect(isNetworkError(error)).toBe(true);
    expect((error as Error).message).toBe('timeout of 15000ms exceeded');
    expect(host.names()).toEqual(['http_open', 'http_send', 'http_read', 'http_read', 'http_cancel', 'resource_close']);
  });
});

describe('axios module', () => {
  afterEach(() => vi.doUnmock('./axios-client'));

  it('fails the request whose load failed and loads again for the next one', async () => {
    vi.resetModules();
    let attempts = 0;
    vi.doMock('./axios-client', async (importOriginal) => {
      attempts += 1;
      if (attempts === 1) throw new Error('chunk failed to load');
      return importOriginal();
    });
    const fresh = await import('./api-client');
    fresh.setConfigSource(() => ({ apiBaseUrl: BASE, apiToken: 'tok' }));
    await expect(fresh.getApiClient().get('/a')).rejects.toThrow();
    expect(sent).toEqual([]);
    await fresh.getApiClient().get('/b');
    expect(sent.map((s) => s.url)).toEqual([`${BASE}/b`]);
  });
});
