// The only module of the kiosk application that talks to the native host.
// The host registers one WebKit script message handler, `ledrona`, whose
// postMessage() returns a promise with the command's result (see docs/bridge.md).

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

type HostMessage = { name: string; args: Record<string, unknown> };

interface HostMessageHandler {
  postMessage(message: HostMessage): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ledrona?: HostMessageHandler } };
  }
}

function handler(): HostMessageHandler | undefined {
  if (typeof window === 'undefined') return undefined;
  return window.webkit?.messageHandlers?.ledrona;
}

/** True when the page runs inside the kiosk's native window. */
export function isHost(): boolean {
  return handler() !== undefined;
}

function toError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === 'string') return new Error(reason);
  if (reason && typeof reason === 'object' && 'message' in reason && typeof reason.message === 'string') {
    return new Error(reason.message);
  }
  return new Error(String(reason));
}

/**
 * Calls a host command or service. Rejects with an Error carrying the host's
 * message; outside the host it rejects without calling anything.
 */
export async function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const h = handler();
  if (!h) throw new Error(`host command \`${name}\` is unavailable outside the kiosk window`);
  try {
    return (await h.postMessage({ name, args })) as T;
  } catch (reason) {
    throw toError(reason);
  }
}

export type WindowState = { fullscreen: boolean; decorated: boolean };

export const hostWindow = {
  setDecorations: (decorated: boolean) => invoke<null>('window_set_decorations', { decorated }),
  setFullscreen: (fullscreen: boolean) => invoke<null>('window_set_fullscreen', { fullscreen }),
  state: () => invoke<WindowState>('window_state'),
};

export type SqlValue = null | boolean | number | string;
export type SqlExecuteResult = { rowsAffected: number; lastInsertId: number };
export type SqlRow = Record<string, SqlValue>;

export const hostSql = {
  /** `db` is "sqlite:NAME", a plain file name in the data directory. */
  load: (db: string) => invoke<number>('sql_load', { db }),
  execute: (rid: number, query: string, values: readonly SqlValue[] = []) =>
    invoke<SqlExecuteResult>('sql_execute', { rid, query, values }),
  select: <R extends SqlRow = SqlRow>(rid: number, query: string, values: readonly SqlValue[] = []) =>
    invoke<R[]>('sql_select', { rid, query, values }),
  close: (rid: number) => invoke<null>('sql_close', { rid }),
};

export type HttpHead = {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
};
export type HttpChunk = { chunk: string; done: boolean };

export const hostHttp = {
  /** `body` is base64 or null. Nothing is sent before `send`. */
  open: (method: string, url: string, headers: [string, string][], body: string | null) =>
    invoke<number>('http_open', { method, url, headers, body }),
  send: (rid: number) => invoke<HttpHead>('http_send', { rid }),
  /** One body chunk (base64); `done` with an empty chunk ends the body. */
  read: (rid: number) => invoke<HttpChunk>('http_read', { rid }),
  cancel: (rid: number) => invoke<null>('http_cancel', { rid }),
  close: (rid: number) => invoke<null>('resource_close', { rid }),
};

export const hostOpener = {
  open: (url: string) => invoke<null>('opener_open', { url }),
};

/** The host's own figures, as `kiosk_status` answers them. */
export type HostStatus = {
  version: string;
  build: string;
  uptimeSeconds: number;
  disk: { freeBytes: number; sizeBytes: number } | null;
  databases: { name: string; bytes: number }[];
  memory: { process: string; bytes: number }[];
  webProcessEnds: Record<string, number>;
  restartingEpisodes: number;
  printer: { name: string; state: 'none' | 'idle' | 'printing' | 'stopped' | 'unknown'; reason: string | null };
  lastPrint: { ok: boolean; at: number; error: string | null } | null;
};

export const hostStatus = {
  /** Hands the host the page's figures (for its metrics file) and answers its own. */
  report: (printerName: string, page: Record<string, number | boolean>) => invoke<HostStatus>('kiosk_status', { printerName, page }),
};
