import type { InternalAxiosRequestConfig } from 'axios';
import { appendQuery, encodeQuery, type QueryParams } from './query-string';

// What a fetch-like transport shares with the code that stores requests for
// later: no axios at run time, so neither carries it into the first screen.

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
