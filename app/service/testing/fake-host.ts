// A stand-in for the native host's message handler, for tests: each command
// or service name maps to a function whose result (or thrown error) becomes
// the bridge's reply.

export type FakeHostCall = { name: string; args: Record<string, unknown> };
export type FakeHostHandler = (args: Record<string, unknown>) => unknown;

export type FakeHost = {
  calls: FakeHostCall[];
  names(): string[];
  uninstall(): void;
};

export function installFakeHost(handlers: Record<string, FakeHostHandler>): FakeHost {
  const calls: FakeHostCall[] = [];
  window.webkit = {
    messageHandlers: {
      ledrona: {
        postMessage: async (message) => {
          calls.push(message);
          const handler = handlers[message.name];
          // The real host rejects with the host's error string.
          if (!handler) throw new Error(`unknown command \`${message.name}\``);
          return handler(message.args);
        },
      },
    },
  };
  return {
    calls,
    names: () => calls.map((c) => c.name),
    uninstall: () => {
      delete window.webkit;
    },
  };
}

// --- SQL service -------------------------------------------------------------

/**
 * The host's SQL service over SQLite compiled to WebAssembly, with the
 * host's contract: "sqlite:NAME" plain file names, one statement per call,
 * values bound by number to $1 … $n (booleans as 0/1, structures as JSON
 * text), every value used. Databases outlive a reinstalled fake host, as
 * files outlive a restart of the kiosk.
 */
export type FakeSqlService = {
  handlers: Record<string, FakeHostHandler>;
  /** Runs a statement on a named database directly, as a test inspecting the file would. */
  query(name: string, sql: string): Record<string, unknown>[];
  /** Makes every later call for this command fail with `message` (a broken disk). */
  breakCommand(command: 'sql_load' | 'sql_execute' | 'sql_select', message: string | null): void;
};

type SqlDatabase = import('sql.js').Database;

function bindValue(value: unknown): number | string | null | Uint8Array {
  if (value === null || value === undefined) return null;
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'number' || typeof value === 'string') return value;
  return JSON.stringify(value);
}

function bindings(query: string, values: unknown): Record<string, number | string | null | Uint8Array> {
  if (!Array.isArray(values)) throw new Error('invalid args `values`: expected an array');
  const used = new Set([...query.matchAll(/\$(\d+)/g)].map((m) => Number(m[1])));
  for (let n = 1; n <= values.length; n += 1) {
    if (!used.has(n)) throw new Error(`value ${n} is not used by the statement`);
  }
  for (const n of used) if (n > values.length) throw new Error(`parameter $${n} has no value`);
  return Object.fromEntries(values.map((value, i) => [`$${i + 1}`, bindValue(value)]));
}

export async function createFakeSqlService(): Promise<FakeSqlService> {
  const { readFile } = await import('node:fs/promises');
  const { createRequire } = await import('node:module');
  const require = createRequire(import.meta.url);
  const initSqlJs = (await import('sql.js')).default;
  const wasmBinary = await readFile(require.resolve('sql.js/dist/sql-wasm.wasm'));
  const SQL = await initSqlJs({ wasmBinary: wasmBinary.buffer.slice(wasmBinary.byteOffset, wasmBinary.byteOffset + wasmBinary.byteLength) as ArrayBuffer });

  const files = new Map<string, SqlDatabase>();
  const open = new Map<number, SqlDatabase>();
  const broken = new Map<string, string>();
  let nextRid = 1;

  const failIfBroken = (command: string) => {
    const message = broken.get(command);
    if (message) throw new Error(message);
  };
  const database = (rid: unknown) => {
    const db = typeof rid === 'number' ? open.get(rid) : undefined;
    if (!db) throw new Error(`unknown resource id ${String(rid)}`);
    return db;
  };
  const rows = (db: SqlDatabase, query: string, values: unknown) => {
    const statement = db.prepare(query);
    try {
      statement.bind(bindings(query, values));
      const out: Record<string, unknown>[] = [];
      while (statement.step()) out.push(statement.getAsObject());
      return out;
    } finally {
      statement.free();
    }
  };

  return {
    handlers: {
      sql_load: ({ db }) => {
        failIfBroken('sql_load');
        const name = typeof db === 'string' && db.startsWith('sqlite:') ? db.slice('sqlite:'.length) : '';
        if (name === '' || name.includes('/') || name === '.' || name === '..') throw new Error(`invalid database name: ${String(db)}`);
        if (!files.has(name)) files.set(name, new SQL.Database());
        const rid = nextRid++;
        open.set(rid, files.get(name) as SqlDatabase);
        return rid;
      },
      sql_execute: ({ rid, query, values }) => {
        failIfBroken('sql_execute');
        const db = database(rid);
        rows(db, String(query), values);
        const [[lastInsertId]] = db.exec('SELECT last_insert_rowid()')[0].values as [[number]];
        return { rowsAffected: db.getRowsModified(), lastInsertId };
      },
      sql_select: ({ rid, query, values }) => {
        failIfBroken('sql_select');
        return rows(database(rid), String(query), values);
      },
      sql_close: ({ rid }) => {
        database(rid);
        open.delete(rid as number);
        return null;
      },
    },
    query: (name, sql) => {
      const db = files.get(name);
      if (!db) throw new Error(`no database ${name}`);
      const [result] = db.exec(sql);
      return result ? result.values.map((row) => Object.fromEntries(result.columns.map((c, i) => [c, row[i]]))) : [];
    },
    breakCommand: (command, message) => {
      if (message === null) broken.delete(command);
      else broken.set(command, message);
    },
  };
}

// --- HTTP service ------------------------------------------------------------

export type FakeHttpRequest = { method: string; url: string; headers: Record<string, string>; body: string | null };
export type FakeHttpReply = {
  status: number;
  statusText?: string;
  headers?: [string, string][];
  body?: string;
  /** The body's end never comes: reads after `body` wait until the request is cancelled. */
  bodyStalls?: boolean;
};

/**
 * The host's HTTP service over a function that answers each request; a
 * rejection of `perform` is a transport failure (no reply). `http_cancel`
 * rejects a pending send, as the host does.
 */
export function createFakeHttpService(perform: (request: FakeHttpRequest) => Promise<FakeHttpReply>): {
  handlers: Record<string, FakeHostHandler>;
  requests: FakeHttpRequest[];
} {
  type Open = { request: FakeHttpRequest; body: string | null; stalls: boolean; cancel: (() => void) | null };
  const open = new Map<number, Open>();
  const requests: FakeHttpRequest[] = [];
  let nextRid = 1;
  const entry = (rid: unknown) => {
    const found = typeof rid === 'number' ? open.get(rid) : undefined;
    if (!found) throw new Error(`unknown resource id ${String(rid)}`);
    return found;
  };
  return {
    requests,
    handlers: {
      http_open: ({ method, url, headers, body }) => {
        const request: FakeHttpRequest = {
          method: String(method),
          url: String(url),
          headers: Object.fromEntries(headers as [string, string][]),
          body: typeof body === 'string' ? Buffer.from(body, 'base64').toString('utf8') : null,
        };
        const rid = nextRid++;
        open.set(rid, { request, body: null, stalls: false, cancel: null });
        return rid;
      },
      http_send: async ({ rid }) => {
        const current = entry(rid);
        requests.push(current.request);
        const cancelled = new Promise<never>((_resolve, reject) => {
          current.cancel = () => reject(new Error('Request cancelled'));
        });
        const reply = await Promise.race([perform(current.request), cancelled]);
        current.body = reply.body ?? '';
        current.stalls = reply.bodyStalls ?? false;
        return { status: reply.status, statusText: reply.statusText ?? '', url: current.request.url, headers: reply.headers ?? [] };
      },
      http_read: ({ rid }) => {
        const current = entry(rid);
        const chunk = Buffer.from(current.body ?? '', 'utf8').toString('base64');
        current.body = '';
        if (chunk === '' && current.stalls) {
          return new Promise((_resolve, reject) => {
            current.cancel = () => reject(new Error('Request cancelled'));
          });
        }
        return { chunk, done: chunk === '' };
      },
      http_cancel: ({ rid }) => {
        open.get(rid as number)?.cancel?.();
        return null;
      },
      resource_close: ({ rid }) => {
        open.delete(rid as number);
        return null;
      },
    },
  };
}
