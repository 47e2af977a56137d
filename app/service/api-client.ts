import axios, {
  AxiosError,
  type AxiosAdapter,
  type AxiosInstance,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from 'axios';
import { isHost } from '../host-bridge';
import type { DemoBackend } from './demo-backend';
import { createFetchAdapter, DEFAULT_TIMEOUT_MS, flattenHeaders, parseBody, settle, type FetchLike } from './fetch-transport';
import { isQueryList } from './query-string';
import { loadFreshPage } from './window-navigation';
import { WRITE_KEY_HEADER } from './write-key';

export type ApiConfig = { apiBaseUrl?: string; apiToken?: string };
export type ConfigSource = () => ApiConfig;

const EMPTY_SOURCE: ConfigSource = () => ({ apiBaseUrl: '', apiToken: '' });
export const MOCK_SCHEME = 'mock://';
export const SETUP_PATH = '/setup';

let configSource: ConfigSource = EMPTY_SOURCE;
let instance: AxiosInstance | null = null;

function currentConfig(): { apiBaseUrl: string; apiToken: string } {
  const { apiBaseUrl, apiToken } = configSource();
  return { apiBaseUrl: apiBaseUrl ?? '', apiToken: apiToken ?? '' };
}

/** Drops the client so the next request is built from the current configuration. */
export function resetApiClient(): void {
  const { apiBaseUrl } = currentConfig();
  // Not loaded yet: it starts from its seed anyway.
  if (apiBaseUrl.startsWith(MOCK_SCHEME)) loadedDemoBackend?.reseedFor(apiBaseUrl);
  instance = null;
}

export function setConfigSource(source: ConfigSource): void {
  configSource = source;
  resetApiClient();
}

// --- transports -------------------------------------------------------------

function requestBodyValue(data: unknown): unknown {
  if (typeof data !== 'string') return data;
  return data === '' ? undefined : parseBody(data);
}

// The demo backend is loaded on the first "mock://" request, so that a kiosk
// on a real service never carries it.
let loadedDemoBackend: DemoBackend | null = null;
let demoBackendLoad: Promise<DemoBackend> | null = null;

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

/** Loads the host HTTP module once per run; concurrent first requests share the attempt. */
function loadHostFetch(): Promise<FetchLike> {
  hostFetchLoad ??= import('./host-http').then(
    (module) => module.hostFetch,
    (error: unknown) => {
      console.warn('[API] could not load the host HTTP module:', error, "— using the web view's own fetch instead");
      return webViewFetch();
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

/** The connection test: GET …/renters with a `per_page` map entry equal to 1. */
export function isConnectionTest(config: InternalAxiosRequestConfig | undefined): boolean {
  if (!config) return false;
  const url = config.url ?? '';
  const params: unknown = config.params;
  if (!url.endsWith('/renters') || isQueryList(params)) return false;
  return typeof params === 'object' && params !== null && (params as Record<string, unknown>).per_page === 1;
}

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
    // screen with a fresh load (the stored configuration stays as it is).
    configSource = EMPTY_SOURCE;
    instance = null;
    loadFreshPage(SETUP_PATH);
  }
  return Promise.reject(error);
}

function build(): AxiosInstance {
  const { apiBaseUrl } = currentConfig();
  const client = axios.create({
    baseURL: apiBaseUrl,
    timeout: DEFAULT_TIMEOUT_MS,
    headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/plain, */*' },
    adapter: chooseAdapter(apiBaseUrl),
    // Bodies travel as given: text unchanged, anything else as JSON text.
    transformRequest: [(data: unknown) => (data === undefined || typeof data === 'string' ? data : JSON.stringify(data))],
    // Every transport hands back the body already parsed.
    transformResponse: [(data: unknown) => data],
  });
  client.interceptors.request.use(onRequest);
  client.interceptors.response.use(undefined, onFailure);
  return client;
}

export function getApiClient(): AxiosInstance {
  instance ??= build();
  return instance;
}
