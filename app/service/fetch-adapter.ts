import { AxiosError, AxiosHeaders, type AxiosAdapter, type AxiosResponse, type InternalAxiosRequestConfig } from 'axios';
import { AddressRefusedError } from './errors';
import { DEFAULT_TIMEOUT_MS, parseBody, requestBody, requestUrl, sendableHeaders, type FetchLike, type FetchReply } from './fetch-transport';

// An axios adapter over a fetch-like function: the host's HTTP service inside
// the kiosk window, the web view's own fetch in a plain browser.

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
      // The time-out covers the body too: one that trickles for ever would
      // hold its connection, and every request waiting for one.
      text = await reply.text();
      clearTimeout(timer);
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
