import { hostHttp } from '../host-bridge';
import { AddressRefusedError } from './errors';
import type { FetchInit, FetchLike, FetchReply } from './fetch-transport';

// Fetch over the host's HTTP service: the web view itself cannot reach the
// service from the private ledrona:// origin. Loaded on the first request.

const CANCELLED = 'Request cancelled';
// How the host's HTTP service words its scope refusal, for an address it
// cannot parse as well as for one outside the service's domains.
const SCOPE_REFUSAL = 'url not allowed on the configured scope: ';

/** The host's scope refusal becomes its own failure; every other error stays as it is. */
function refusalOr(error: unknown, url: string): unknown {
  if (!(error instanceof Error) || !error.message.startsWith(SCOPE_REFUSAL)) return error;
  return new AddressRefusedError(URL.canParse(url) ? 'out-of-scope' : 'not-a-url', url);
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

function fromBase64(b64: string): Uint8Array {
  const binary = atob(b64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function concat(chunks: Uint8Array[]): Uint8Array {
  const size = chunks.reduce((n, c) => n + c.length, 0);
  const out = new Uint8Array(size);
  let offset = 0;
  for (const c of chunks) {
    out.set(c, offset);
    offset += c.length;
  }
  return out;
}

/** Rejects as soon as the signal fires, whatever the host is doing. */
function raceAbort<T>(signal: AbortSignal, work: Promise<T>, onAbort: () => void): Promise<T> {
  if (signal.aborted) {
    onAbort();
    return Promise.reject(new Error(CANCELLED));
  }
  return new Promise<T>((resolve, reject) => {
    const abort = () => {
      onAbort();
      reject(new Error(CANCELLED));
    };
    signal.addEventListener('abort', abort, { once: true });
    work.then(
      (value) => {
        signal.removeEventListener('abort', abort);
        resolve(value);
      },
      (error: unknown) => {
        signal.removeEventListener('abort', abort);
        reject(error instanceof Error ? error : new Error(String(error)));
      },
    );
  });
}

export const hostFetch: FetchLike = async (url: string, init: FetchInit): Promise<FetchReply> => {
  const { signal } = init;
  if (signal.aborted) throw new Error(CANCELLED);

  const body = init.body === undefined || init.body === '' ? null : toBase64(new TextEncoder().encode(init.body));
  let rid: number;
  try {
    rid = await hostHttp.open(init.method, url, Object.entries(init.headers), body);
  } catch (error) {
    throw refusalOr(error, url);
  }

  let closed = false;
  const release = () => {
    if (closed) return;
    closed = true;
    hostHttp.close(rid).catch(() => undefined);
  };
  const cancel = () => {
    if (closed) return;
    hostHttp.cancel(rid).catch(() => undefined);
    release();
  };

  let head;
  try {
    head = await raceAbort(signal, hostHttp.send(rid), cancel);
  } catch (error) {
    release();
    // A redirection that leaves the scope is refused the same way.
    throw refusalOr(error, url);
  }

  let bodyText: Promise<string> | undefined;
  const readAll = async (): Promise<string> => {
    const chunks: Uint8Array[] = [];
    try {
      for (;;) {
        const { chunk, done } = await raceAbort(signal, hostHttp.read(rid), cancel);
        if (chunk) chunks.push(fromBase64(chunk));
        if (done) break;
      }
    } catch (error) {
      cancel();
      throw error;
    } finally {
      release();
    }
    return new TextDecoder('utf-8').decode(concat(chunks));
  };

  return {
    status: head.status,
    statusText: head.statusText,
    headers: head.headers,
    text: () => (bodyText ??= readAll()),
  };
};
