import { AxiosError, AxiosHeaders, type InternalAxiosRequestConfig } from 'axios';
import { getApiClient, setConfigSource } from '../../service/api-client';
import { demoBackend, DEMO_FESTIVAL_BASE_URL } from '../../service/demo-backend';

export type LoggedRequest = { method: string; url: string; body: unknown; params: unknown };

/** Fails or holds a request: a promise of the request to let it go on, or a rejected one. */
export type Interception = (config: InternalAxiosRequestConfig) => Promise<InternalAxiosRequestConfig> | undefined;

/**
 * Points the API client at a fresh demo backend and writes down every request
 * as the dialogs send it. `intercept` fails chosen requests.
 */
export async function demoWithRequestLog() {
  setConfigSource(() => ({ apiBaseUrl: DEMO_FESTIVAL_BASE_URL, apiToken: 'demo-token' }));
  demoBackend.seed();
  const requests: LoggedRequest[] = [];
  let interception: Interception | null = null;
  const client = await getApiClient().axiosInstance();
  const id = client.interceptors.request.use((config) => {
    requests.push({ method: (config.method ?? 'get').toUpperCase(), url: config.url ?? '', body: config.data, params: config.params });
    return interception?.(config) ?? config;
  });
  return {
    requests,
    intercept(next: Interception | null) {
      interception = next;
    },
    stop: () => client.interceptors.request.eject(id),
  };
}

/** A failure without a reply, as when the service cannot be reached. */
export function networkFailure(config: InternalAxiosRequestConfig): Promise<never> {
  return Promise.reject(new AxiosError('Network Error', AxiosError.ERR_NETWORK, config));
}

/** A reply failure with the given status and body. */
export function replyFailure(status: number, body: unknown) {
  return (config: InternalAxiosRequestConfig): Promise<never> =>
    Promise.reject(
      new AxiosError(`Request failed with status code ${status}`, AxiosError.ERR_BAD_REQUEST, config, undefined, {
        status,
        statusText: '',
        headers: new AxiosHeaders(),
        config,
        data: body,
      }),
    );
}
