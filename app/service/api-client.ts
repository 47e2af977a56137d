import type { AxiosInstance } from 'axios';
import { currentConfig, MOCK_SCHEME, replaceConfigSource, type ConfigSource } from './api-config';
import { DEFAULT_TIMEOUT_MS, sendableHeaders } from './fetch-transport';

type ClientModule = typeof import('./axios-client');

let instance: ApiClient | null = null;
// The base URL the instance was built for: a configuration forgotten after a
// rejected token leaves none, and the next request builds a client for that.
let instanceBaseUrl = '';
let clientModule: ClientModule | null = null;
let clientModuleLoad: Promise<ClientModule> | null = null;

/** Drops the client so the next request is built from the current configuration. */
export function resetApiClient(): void {
  const { apiBaseUrl } = currentConfig();
  if (apiBaseUrl.startsWith(MOCK_SCHEME)) clientModule?.reseedDemoBackend(apiBaseUrl);
  instance = null;
}

export function setConfigSource(source: ConfigSource): void {
  replaceConfigSource(source);
  resetApiClient();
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

// Where each method takes its request settings: request(config), get(url,
// config), post(url, data, config), patch(url, data, config).
const CONFIG_ARGUMENT: Record<Method, number> = { request: 0, get: 1, post: 2, patch: 2 };

/**
 * The caller's settings with only the header values that travel: axios would
 * turn an object value into the text "[object Object]" before any transport
 * could leave it out.
 */
function withSendableHeaders(config: unknown): unknown {
  if (typeof config !== 'object' || config === null || !('headers' in config) || config.headers === undefined) return config;
  return { ...config, headers: sendableHeaders(config.headers) };
}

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
      const at = CONFIG_ARGUMENT[method];
      const sendable = args.map((arg, index) => (index === at ? withSendableHeaders(arg) : arg));
      return (axiosClient[method] as (...args: unknown[]) => Promise<unknown>).apply(axiosClient, sendable);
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
  const { apiBaseUrl } = currentConfig();
  if (!instance || instanceBaseUrl !== apiBaseUrl) {
    instance = createClient(apiBaseUrl);
    instanceBaseUrl = apiBaseUrl;
  }
  return instance;
}
