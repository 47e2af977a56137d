import type { AxiosInstance, InternalAxiosRequestConfig } from 'axios';
import { DEFAULT_TIMEOUT_MS } from './fetch-transport';
import { isQueryList } from './query-string';

export type ApiConfig = { apiBaseUrl?: string; apiToken?: string };
export type ConfigSource = () => ApiConfig;

const EMPTY_SOURCE: ConfigSource = () => ({ apiBaseUrl: '', apiToken: '' });
export const MOCK_SCHEME = 'mock://';
export const SETUP_PATH = '/setup';

type ClientModule = typeof import('./axios-client');

let configSource: ConfigSource = EMPTY_SOURCE;
let instance: ApiClient | null = null;
let clientModule: ClientModule | null = null;
let clientModuleLoad: Promise<ClientModule> | null = null;

export function currentConfig(): { apiBaseUrl: string; apiToken: string } {
  const { apiBaseUrl, apiToken } = configSource();
  return { apiBaseUrl: apiBaseUrl ?? '', apiToken: apiToken ?? '' };
}

/** After a rejected token: no URL, no token for the rest of the page. */
export function forgetConfiguration(): void {
  configSource = EMPTY_SOURCE;
  instance = null;
}

/** Drops the client so the next request is built from the current configuration. */
export function resetApiClient(): void {
  const { apiBaseUrl } = currentConfig();
  if (apiBaseUrl.startsWith(MOCK_SCHEME)) clientModule?.reseedDemoBackend(apiBaseUrl);
  instance = null;
}

export function setConfigSource(source: ConfigSource): void {
  configSource = source;
  resetApiClient();
}

/** The connection test: GET …/renters with a `per_page` map entry equal to 1. */
export function isConnectionTest(config: InternalAxiosRequestConfig | undefined): boolean {
  if (!config) return false;
  const url = config.url ?? '';
  const params: unknown = config.params;
  if (!url.endsWith('/renters') || isQueryList(params)) return false;
  return typeof params === 'object' && params !== null && (params as Record<string, unknown>).per_page === 1;
}

// axios and the transports load with the first request (see axios-client.ts).
function loadClientModule(): Promise<ClientModule> {
  clientModuleLoad ??= import('./axios-client').then(
    (module) => (clientModule = module),
    (error: unknown) => {
      clientModuleLoad = null; // the next request tries again
      throw error;
    },
  );
  return clientModuleLoad;
}

type Method = 'request' | 'get' | 'post' | 'patch';

/** The client instance: its requests wait for axios, loaded with the first one. */
export type ApiClient = Pick<AxiosInstance, Method> & {
  /** Settings of the axios instance, read when it is built at the first request. */
  defaults: { timeout: number };
  /** The axios instance behind this client. */
  axiosInstance(): Promise<AxiosInstance>;
};

function createClient(baseUrl: string): ApiClient {
  let built: AxiosInstance | null = null;
  const axiosInstance = async () => {
    const module = await loadClientModule();
    built ??= module.buildAxiosClient(baseUrl, client.defaults.timeout);
    return built;
  };
  const sentThroughAxios = <M extends Method>(method: M): AxiosInstance[M] => {
    const send = async (...args: unknown[]) => {
      const axiosClient = await axiosInstance();
      return (axiosClient[method] as (...args: unknown[]) => Promise<unknown>).apply(axiosClient, args);
    };
    return send as AxiosInstance[M];
  };
  const client: ApiClient = {
    defaults: { timeout: DEFAULT_TIMEOUT_MS },
    axiosInstance,
    request: sentThroughAxios('request'),
    get: sentThroughAxios('get'),
    post: sentThroughAxios('post'),
    patch: sentThroughAxios('patch'),
  };
  return client;
}

/** The client instance; built, with the base URL of the moment, when there is none. */
export function getApiClient(): ApiClient {
  instance ??= createClient(currentConfig().apiBaseUrl);
  return instance;
}
