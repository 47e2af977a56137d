import { AxiosError, AxiosHeaders, type AxiosAdapter, type AxiosResponse, type InternalAxiosRequestConfig } from 'axios';
import { AddressRefusedError } from './errors';
import { appendQuery, encodeQuery, type QueryParams } from './query-string';

// An axios adapter over a fetch-like function: the host's HTTP service inside
// the kiosk window, the web view's own fetch in a plain browser.

export const DEFAULT_TIMEOUT_MS = 15000;

export type FetchInit = {
  method: string;
  headers: Record<string, string>;
  body?: string;
  signal: AbortSignal;
};

export type FetchReply = {
  status: number;
  statusText: string;
  headers: Iterable<[string, string]>;
  text(): Promise<string>;
};

export type FetchLike = (url: string, init: FetchInit) => Promise<FetchReply>;

export function requestUrl(config: Pick<InternalAxiosRequestConfig, 'url' | 'baseURL' | 'params'>): string {
  const url = config.url ?? '';
  // Plain concatenation: the base URL is used exactly as configured.
  const full = url.startsWith('http') ? url : `${config.baseURL ?? ''}${url}`;
  return appendQuery(full, encodeQuery(config.params as QueryParams | undefined));
}

/** Header values that travel: scalars as text; null, absent, false and structures stay home. */
export function sendableHeaders(headers: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (typeof headers !== 'object' || headers === null || Array.isArray(headers)) return out;
  for (const [name, value] of Object.entries(headers)) {
    if (value === null || value === undefined || value === false || typeof value === 'object') continue;
    out[name] = String(value);
  }
  return out;
}

/**
 * The request's whole header set as the transport sends it. Extra headers
 * must pass through sendableHeaders before they reach axios, which turns a
 * structured value into the text "[object Object]".
 */
export function flattenHeaders(headers: InternalAxiosRequestConfig['headers'] | undefined, omit: readonly string[] = []): Record<string, string> {
  const json: Record<string, unknown> = AxiosHeaders.from(headers ?? {}).toJSON();
  const left = omit.map((name) => name.toLowerCase());
  return sendableHeaders(Object.fromEntries(Object.entries(json).filter(([name]) => !left.includes(name.toLowerCase()))));
}

export function requestBody(data: unknown): string | undefined {
  if (data === undefined || data === null) return undefined;
  return typeof data === 'string' ? data : JSON.stringify(data);
}

export function parseBody(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

function isAbortSignal(value: unknown): value is AbortSignal {
  return typeof value === 'object' && value !== null && 'aborted' in value && 'addEventListener' in value;
}

function replyHeaders(headers: Iterable<[string, string]>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of headers) {
    const key = name.toLowerCase();
    out[key] = key in out ? `${out[key]}, ${value}` : value;
  }
  return out;
}

export function replyFailure(config: InternalAxiosRequestConfig, response: AxiosResponse): AxiosError {
  const code = response.status >= 500 ? AxiosError.ERR_BAD_RESPONSE : AxiosError.ERR_BAD_REQUEST;
  return new AxiosError(`Request failed with status code ${response.status}`, code, config, undefined, response);
}

export function settle(config: InternalAxiosRequestConfig, response: AxiosResponse): AxiosResponse {
  if (response.status < 200 || response.status >= 300) throw replyFailure(config, response);
  return response;
}

export type FetchAdapterOptions = {
  /** Headers this transport never sends. */
  omitHeaders?: readonly string[];
};

export function createFetchAdapter(getFetch: () => Promise<FetchLike>, options: FetchAdapterOptions = {}): AxiosAdapter {
  return async (config) => {
    const url = requestUrl(config);
    const timeout = config.timeout || DEFAULT_TIMEOUT_MS;
    const controller = new AbortController();
    let timer: ReturnType<typeof setTimeout> | undefined;
    let timedOut = false;
    let signal: AbortSignal;
    if (isAbortSignal(config.signal)) {
      // The caller's own signal decides; the time-out then cancels nothing.
      signal = config.signal;
    } else {
      signal = controller.signal;
      timer = setTimeout(() => {
        timedOut = true;
        controller.abort();
      }, timeout);
    }

    let reply: FetchReply;
    let text: string;
    try {
      const fetchFn = await getFetch();
      reply = await fetchFn(url, {
        method: (config.method ?? 'get').toUpperCase(),
        headers: flattenHeaders(config.headers, options.omitHeaders),
        body: requestBody(config.data),
        signal,
      });
      clearTimeout(timer);
      text = await reply.text();
    } catch (error) {
      clearTimeout(timer);
      // Refused before sending: not a transport failure, so never queued offline.
      if (error instanceof AddressRefusedError) throw error;
      if (timedOut) {
        throw new AxiosError(`timeout of ${timeout}ms exceeded`, AxiosError.ECONNABORTED, config);
      }
      const message = error instanceof Error && error.message ? error.message : String(error);
      throw new AxiosError(message, AxiosError.ERR_NETWORK, config);
    }

    const response: AxiosResponse = {
      data: parseBody(text),
      status: reply.status,
      statusText: reply.statusText,
      headers: replyHeaders(reply.headers),
      config,
      request: undefined,
    };
    return settle(config, response);
  };
}
