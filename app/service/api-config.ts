import type { InternalAxiosRequestConfig } from 'axios';
import { isQueryList } from './query-string';

// What the API client and the axios instance behind it both read: the
// configuration source and the request shapes they treat apart.

export type ApiConfig = { apiBaseUrl?: string; apiToken?: string };
export type ConfigSource = () => ApiConfig;

const EMPTY_SOURCE: ConfigSource = () => ({ apiBaseUrl: '', apiToken: '' });
export const MOCK_SCHEME = 'mock://';
export const SETUP_PATH = '/setup';
/** Where a rejected token sends the kiosk: the setup screen, saying why. */
export const TOKEN_REFUSED_PATH = `${SETUP_PATH}?reason=token-refused`;

export function isTokenRefusal(search: string): boolean {
  return new URLSearchParams(search).get('reason') === 'token-refused';
}

let configSource: ConfigSource = EMPTY_SOURCE;

export function currentConfig(): { apiBaseUrl: string; apiToken: string } {
  const { apiBaseUrl, apiToken } = configSource();
  return { apiBaseUrl: apiBaseUrl ?? '', apiToken: apiToken ?? '' };
}

export function replaceConfigSource(source: ConfigSource): void {
  configSource = source;
}

/** After a rejected token: no URL, no token for the rest of the page. */
export function forgetConfiguration(): void {
  configSource = EMPTY_SOURCE;
}

/** The connection test: GET …/renters with a `per_page` map entry equal to 1. */
export function isConnectionTest(config: InternalAxiosRequestConfig | undefined): boolean {
  if (!config) return false;
  const url = config.url ?? '';
  const params: unknown = config.params;
  if (!url.endsWith('/renters') || isQueryList(params)) return false;
  return typeof params === 'object' && params !== null && (params as Record<string, unknown>).per_page === 1;
}
