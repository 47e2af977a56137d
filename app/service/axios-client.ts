import axios, { AxiosError, type AxiosAdapter, type AxiosInstance, type AxiosResponse, type InternalAxiosRequestConfig } from 'axios';
import { isHost } from '../host-bridge';
import { t } from '../i18n/i18n';
import { currentConfig, forgetConfiguration, isConnectionTest, MOCK_SCHEME, SETUP_PATH, TOKEN_REFUSED_PATH } from './api-config';
import type { DemoBackend } from './demo-backend';
import { createFetchAdapter, flattenHeaders, settle } from './fetch-adapter';
import { parseBody, type FetchLike } from './fetch-transport';
import { noteSuccess } from './service-contact';
import { loadFreshPage } from './window-navigation';
import { WRITE_KEY_HEADER } from './write-key';

// The axios instance behind the API client, in a module of its own: it loads
// with the first request, so a first screen that sends none does without it.

// --- transports -------------------------------------------------------------

function requestBodyValue(data: unknown): unknown {
  if (typeof data !== 'string') return data;
  return data === '' ? undefined : parseBody(data);
}

// The demo backend is loaded on the first "mock://" request, so that a kiosk
// on a real service never carries it.
let loadedDemoBackend: DemoBackend | null = null;
let demoBackendLoad: Promise<DemoBackend> | null = null;

/** A demo configuration chosen again starts from its seed; not loaded yet, it does anyway. */
export function reseedDemoBackend(baseUrl: string): void {
  loadedDemoBackend?.reseedFor(baseUrl);
}

function loadDemoBackend(): Promise<DemoBackend> {
  demoBackendLoad ??= import('./demo-backend').then(
    (module) => (loadedDemoBackend = module.demoBackend),
    (error: unknown) => {
      demoBackendLoad = null; // the next request tries again
      throw error;
    },
  );
  return demoBackendLoad;
}

const demoAdapter: AxiosAdapter = async (config) => {
  const demoBackend = await loadDemoBackend();
  const outcome = demoBackend.handle(
    { method: config.method, url: config.url ?? '', params: config.params, body: requestBodyValue(config.data), headers: flattenHeaders(config.headers) },
    config.baseURL ?? '',
  );
  if (outcome.kind === 'unhandled') throw new AxiosError(outcome.message, AxiosError.ERR_NETWORK, config);
  const { status, statusText, headers, body } = outcome.reply;
  const response: AxiosResponse = { data: body, status, statusText, headers, config, request: undefined };
  return settle(config, response);
};

function webViewFetch(): FetchLike {
  return (url, init) => globalThis.fetch(url, init);
}

let hostFetchLoad: Promise<FetchLike> | null = null;

/**
 * Loads the host HTTP module once; concurrent first requests share the
 * attempt. Inside the kiosk window there is no other way out: a failed load
 * fails those requests (no reply, so writes queue offline) and the next
 * request tries again. The web view's own fetch would send the token past
 * the host's scope.
 */
function loadHostFetch(): Promise<FetchLike> {
  hostFetchLoad ??= import('./host-http').then(
    (module) => module.hostFetch,
    (error: unknown) => {
      console.warn('[API] could not load the host HTTP module:', error, '— the request fails; the next one tries again');
      hostFetchLoad = null;
      throw new Error(t('errors.hostHttpUnavailable'));
    },
  );
  return hostFetchLoad;
}

const hostAdapter = createFetchAdapter(loadHostFetch);
// A plain browser leaves the write key out: a service whose CORS rules do
// not list the header would block the whole request.
const webViewAdapter = createFetchAdapter(async () => webViewFetch(), { omitHeaders: [WRITE_KEY_HEADER] });

function chooseAdapter(baseUrl: string): AxiosAdapter {
  // The demo backend wins even inside the host, so "mock://" works everywhere.
  if (baseUrl.startsWith(MOCK_SCHEME)) return demoAdapter;
  if (isHost()) return hostAdapter;
  return webViewAdapter;
}

// --- hooks ------------------------------------------------------------------

function currentPath(): string {
  return typeof window === 'undefined' ? '' : window.location.pathname;
}

function onRequest(config: InternalAxiosRequestConfig): InternalAxiosRequestConfig {
  const { apiBaseUrl, apiToken } = currentConfig();
  if (apiToken !== '') config.headers.set('Authorization', `Bearer ${apiToken}`);
  if (apiBaseUrl !== '') config.baseURL = apiBaseUrl;
  return config;
}

function onFailure(error: unknown): Promise<never> {
  if (error instanceof AxiosError && error.response?.status === 401 && !isConnectionTest(error.config) && currentPath() !== SETUP_PATH) {
    // A rejected token: forget it for this page and restart on the setup
    // screen with a fresh load (the stored configuration stays as it is),
    // which says why before a supervisor's PIN opens the form.
    forgetConfiguration();
    loadFreshPage(TOKEN_REFUSED_PATH);
  }
  return Promise.reject(error);
}

/** An axios instance on `apiBaseUrl`, its transport chosen by it. */
export function buildAxiosClient(apiBaseUrl: string, timeout: number): AxiosInstance {
  const client = axios.create({
    baseURL: apiBaseUrl,
    timeout,
    headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/plain, */*' },
    adapter: chooseAdapter(apiBaseUrl),
    // Bodies travel as given: text unchanged, anything else as JSON text.
    transformRequest: [(data: unknown) => (data === undefined || typeof data === 'string' ? data : JSON.stringify(data))],
    // Every transport hands back the body already parsed.
    transformResponse: [(data: unknown) => data],
  });
  client.interceptors.request.use(onRequest);
  client.interceptors.response.use((response) => {
    noteSuccess();
    return response;
  }, onFailure);
  return client;
}
