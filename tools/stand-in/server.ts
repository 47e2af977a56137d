// A local HTTPS stand-in for the Ledrona service: answers the REST API under
// /api/v1 with the kiosk's own demo backend, so end-to-end tests and people
// trying the kiosk get real HTTP with the demo semantics.
//
//   npx tsx tools/stand-in/server.ts --port 8443 [--host 127.0.0.1]
//       [--token SECRET] [--cert server.pem --key server.key] [--tls-dir DIR]
//       [--fixture NAME]

import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { createDemoBackend, REPLAYED_HEADER } from '../../app/service/demo-backend';
import { withFixtures, type FixtureBackend } from './fixtures/load-fixture';

export const API_PREFIX = '/api/v1';
/** Base URL handed to the demo backend: any value but "mock://festival", so it never re-seeds by itself. */
const STAND_IN_BASE = 'stand-in://service';
const MAX_BODY_BYTES = 1 << 20;

export type StandInOptions = {
  port?: number;
  host?: string;
  /** When set, every request must carry "Authorization: Bearer <token>". */
  token?: string;
  cert?: string;
  key?: string;
  /** Directory for the generated test CA and server certificate. */
  tlsDir?: string;
  /** A data set of tools/stand-in/fixtures/ to start with instead of the plain demo one. */
  fixture?: string;
  log?: (line: string) => void;
};

/**
 * A network fault played on the next write (POST, PATCH, PUT) under the API:
 * `drop` closes the connection before anything is read or applied; `cut`
 * applies the write, then closes the connection without a reply; `late`
 * applies it and answers after `delayMs` (past the client's time-out);
 * `error` answers 500 and applies nothing; `refuse` answers 422 and applies
 * nothing.
 */
export type Fault = { kind: 'drop' } | { kind: 'cut' } | { kind: 'late'; delayMs: number } | { kind: 'error' } | { kind: 'refuse' };
export type FaultKind = Fault['kind'];

/** One write the backend applied (a repeat under a known key is not one). */
export type LedgerEntry = { key: string | null; method: string; path: string; status: number; body: unknown };

export type FaultControl = {
  /** Faults still to play, oldest first: a burst is several in a row. */
  queued: Fault[];
  injected: Record<FaultKind, number>;
  /** Every write applied, in order. */
  ledger: LedgerEntry[];
  /** Until then (ms since the epoch) the service is out: every request but the control routes ends without a reply. */
  outageUntil: number;
  /** Above this many API requests a second, a request is answered 429 with Retry-After; null: no limit. */
  rateLimit: number | null;
  /** While a limit is set: when each API request arrived (ms since the epoch), and how many got a 429. */
  arrivals: number[];
  limited: number;
};

/** Requests let through within the last second, for each stand-in's rate limit. */
const letThrough = new WeakMap<FaultControl, number[]>();

/** Seconds until the limit lets a request through, or null when it does now (and counts it). */
function rateLimited(faults: FaultControl, now: number): number | null {
  if (faults.rateLimit === null) return null;
  faults.arrivals.push(now);
  const answeredLastSecond = letThrough.get(faults) ?? [];
  letThrough.set(faults, answeredLastSecond);
  while (answeredLastSecond.length > 0 && answeredLastSecond[0] <= now - 1000) answeredLastSecond.shift();
  if (answeredLastSecond.length < faults.rateLimit) {
    answeredLastSecond.push(now);
    return null;
  }
  faults.limited += 1;
  return Math.max(1, Math.ceil((answeredLastSecond[0] + 1000 - now) / 1000));
}

export const REFUSAL_MESSAGE = 'Refused by the stand-in (injected fault).';

export type StandIn = {
  url: string;
  apiUrl: string;
  port: number;
  /** The CA (or self-signed certificate) a client must trust. */
  caFile: string | null;
  backend: FixtureBackend;
  faults: FaultControl;
  close(): Promise<void>;
};

type Tls = { cert: Buffer; key: Buffer; caFile: string | null; tempDir: string | null };

const here = dirname(fileURLToPath(import.meta.url));

function makeTls(options: StandInOptions): Tls {
  if (options.cert || options.key) {
    if (!options.cert || !options.key) throw new Error('--cert and --key go together');
    return { cert: readFileSync(options.cert), key: readFileSync(options.key), caFile: null, tempDir: null };
  }
  const tempDir = options.tlsDir ? null : mkdtempSync(join(tmpdir(), 'ledrona-stand-in-'));
  const dir = tempDir ?? resolve(options.tlsDir ?? '.');
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const testCa = resolve(here, '../test-support/test-ca.sh');
  if (existsSync(testCa)) {
    execFileSync('sh', [testCa, dir], { stdio: ['ignore', 'ignore', 'inherit'] });
    return {
      cert: readFileSync(join(dir, 'server.pem')),
      key: readFileSync(join(dir, 'server.key')),
      caFile: join(dir, 'ca.pem'),
      tempDir,
    };
  }
  const certFile = join(dir, 'cert.pem');
  const keyFile = join(dir, 'key.pem');
  execFileSync(
    'openssl',
    ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-keyout', keyFile, '-out', certFile,
      '-days', '2', '-subj', '/CN=localhost', '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1'],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  return { cert: readFileSync(certFile), key: readFileSync(keyFile), caFile: certFile, tempDir };
}

function corsHeaders(req: IncomingMessage): Record<string, string> {
  return {
    'Access-Control-Allow-Origin': req.headers.origin ?? '*',
    'Access-Control-Allow-Methods': 'GET, POST, PATCH, PUT, OPTIONS',
    'Access-Control-Allow-Headers': 'Authorization, Content-Type, Accept',
    'Access-Control-Max-Age': '600',
    Vary: 'Origin',
  };
}

function send(req: IncomingMessage, res: ServerResponse, status: number, body: unknown, statusText?: string, extra: Record<string, string> = {}): void {
  const text = body === undefined ? '' : JSON.stringify(body);
  const headers = { ...extra, ...corsHeaders(req), 'Content-Type': 'application/json; charset=utf-8' };
  if (statusText) res.writeHead(status, statusText, headers);
  else res.writeHead(status, headers);
  res.end(text);
}

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolveBody, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new Error('Request body too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolveBody(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

export function createFaultControl(): FaultControl {
  return { queued: [], injected: { drop: 0, cut: 0, late: 0, error: 0, refuse: 0 }, ledger: [], outageUntil: 0, rateLimit: null, arrivals: [], limited: 0 };
}

const FAULT_KINDS: readonly FaultKind[] = ['drop', 'cut', 'late', 'error', 'refuse'];

function parseFaults(value: unknown): Fault[] {
  if (!Array.isArray(value)) throw new Error('expected a list of faults');
  return value.map((entry: unknown) => {
    const kind = typeof entry === 'object' && entry !== null && 'kind' in entry ? entry.kind : undefined;
    if (!FAULT_KINDS.includes(kind as FaultKind)) throw new Error(`unknown fault: ${JSON.stringify(entry)}`);
    if (kind !== 'late') return { kind } as Fault;
    const delayMs = (entry as { delayMs?: unknown }).delayMs;
    if (typeof delayMs !== 'number' || !(delayMs >= 0)) throw new Error('a late fault needs delayMs');
    return { kind, delayMs };
  });
}

const isWrite = (method: string) => method === 'POST' || method === 'PATCH' || method === 'PUT';

function headerText(value: string | string[] | undefined): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/** The test-only control routes under /__stand-in/; false when the path is not one. */
async function control(req: IncomingMessage, res: ServerResponse, method: string, path: string, backend: FixtureBackend, faults: FaultControl): Promise<boolean> {
  if (method === 'POST' && path === '/__stand-in/reset') {
    backend.seed();
    faults.ledger.length = 0;
    send(req, res, 204, undefined);
    return true;
  }
  const fixture = /^\/__stand-in\/fixtures\/([^/]+)$/.exec(path);
  if (method === 'POST' && fixture) {
    const loaded = backend.loadFixture(decodeURIComponent(fixture[1]));
    send(req, res, loaded ? 204 : 404, loaded ? undefined : { message: `No fixture ${fixture[1]}` });
    return true;
  }
  if (path === '/__stand-in/faults' && method === 'GET') {
    send(req, res, 200, faults);
    return true;
  }
  if (path === '/__stand-in/faults' && method === 'POST') {
    try {
      faults.queued.push(...parseFaults(JSON.parse(await readBody(req))));
    } catch (error) {
      send(req, res, 400, { message: error instanceof Error ? error.message : String(error) }, 'Bad Request');
      return true;
    }
    send(req, res, 200, faults);
    return true;
  }
  if (path === '/__stand-in/faults' && method === 'DELETE') {
    faults.queued.length = 0;
    send(req, res, 204, undefined);
    return true;
  }
  if (path === '/__stand-in/outage' && method === 'POST') {
    let ms: unknown;
    try {
      ms = (JSON.parse(await readBody(req)) as { ms?: unknown }).ms;
    } catch {
      ms = undefined;
    }
    if (typeof ms !== 'number' || !(ms >= 0)) {
      send(req, res, 400, { message: 'an outage needs ms' }, 'Bad Request');
      return true;
    }
    send(req, res, 204, undefined);
    // Begins once this reply is out; ends by itself, or by a DELETE.
    res.once('finish', () => (faults.outageUntil = Date.now() + ms));
    return true;
  }
  if (path === '/__stand-in/rate-limit' && method === 'POST') {
    let perSecond: unknown;
    try {
      perSecond = (JSON.parse(await readBody(req)) as { perSecond?: unknown }).perSecond;
    } catch {
      perSecond = undefined;
    }
    if (typeof perSecond !== 'number' || !Number.isInteger(perSecond) || perSecond < 1) {
      send(req, res, 400, { message: 'a rate limit needs a whole perSecond of 1 or more' }, 'Bad Request');
      return true;
    }
    Object.assign(faults, { rateLimit: perSecond, arrivals: [], limited: 0 });
    letThrough.delete(faults);
    send(req, res, 204, undefined);
    return true;
  }
  if (path === '/__stand-in/rate-limit' && method === 'DELETE') {
    faults.rateLimit = null;
    send(req, res, 204, undefined);
    return true;
  }
  if (path === '/__stand-in/outage' && method === 'DELETE') {
    faults.outageUntil = 0;
    send(req, res, 204, undefined);
    return true;
  }
  return false;
}

export function createHandler(backend: FixtureBackend, token?: string, faults: FaultControl = createFaultControl()) {
  return async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
    const method = (req.method ?? 'GET').toUpperCase();
    if (method === 'OPTIONS') {
      res.writeHead(204, corsHeaders(req));
      res.end();
      return;
    }
    const url = new URL(req.url ?? '/', 'https://stand-in.invalid');
    if (await control(req, res, method, url.pathname, backend, faults)) return;
    // Out: the connection ends without a reply, as when the service is gone.
    if (Date.now() < faults.outageUntil) {
      req.socket.destroy();
      return;
    }
    if (url.pathname !== API_PREFIX && !url.pathname.startsWith(`${API_PREFIX}/`)) {
      send(req, res, 404, { message: 'Not found' }, 'Not Found');
      return;
    }
    const retryAfter = rateLimited(faults, Date.now());
    if (retryAfter !== null) {
      send(req, res, 429, { message: 'Too many requests (rate limit).' }, 'Too Many Requests', { 'Retry-After': String(retryAfter) });
      return;
    }
    if (token !== undefined && req.headers.authorization !== `Bearer ${token}`) {
      send(req, res, 401, { message: 'Unauthenticated.' }, 'Unauthorized');
      return;
    }

    const fault = isWrite(method) ? faults.queued.shift() : undefined;
    if (fault) faults.injected[fault.kind] += 1;
    if (fault?.kind === 'drop') {
      req.socket.destroy();
      return;
    }
    if (fault?.kind === 'error') {
      send(req, res, 500, { message: 'Internal error (injected fault).' }, 'Internal Server Error');
      return;
    }
    if (fault?.kind === 'refuse') {
      send(req, res, 422, { message: REFUSAL_MESSAGE }, 'Unprocessable Content');
      return;
    }

    let body: unknown = {};
    try {
      const text = await readBody(req);
      if (text.trim() !== '') body = JSON.parse(text) as unknown;
    } catch (error) {
      send(req, res, 400, { message: `Invalid request body: ${error instanceof Error ? error.message : String(error)}` }, 'Bad Request');
      return;
    }

    const path = url.pathname.slice(API_PREFIX.length);
    const key = headerText(req.headers['idempotency-key']);
    const outcome = backend.handle(
      { method, url: path, params: [...url.searchParams], body, headers: key === null ? {} : { 'Idempotency-Key': key } },
      STAND_IN_BASE,
    );
    if (outcome.kind === 'unhandled') {
      send(req, res, 404, { message: outcome.message }, 'Not Found');
      return;
    }
    const { reply } = outcome;
    if (isWrite(method) && reply.status < 300 && reply.headers[REPLAYED_HEADER] === undefined) {
      faults.ledger.push({ key, method, path, status: reply.status, body });
    }
    if (fault?.kind === 'cut') {
      res.socket?.destroy();
      return;
    }
    if (fault?.kind === 'late') await new Promise((resolveLate) => setTimeout(resolveLate, fault.delayMs));
    // A client that gave up has closed the connection: nothing to answer.
    if (res.destroyed) return;
    send(req, res, reply.status, reply.body, reply.statusText, reply.headers);
  };
}

export async function startStandIn(options: StandInOptions = {}): Promise<StandIn> {
  const tls = makeTls(options);
  const backend = withFixtures(createDemoBackend());
  if (options.fixture !== undefined && !backend.loadFixture(options.fixture)) throw new Error(`no fixture named ${options.fixture}`);
  const faults = createFaultControl();
  const handler = createHandler(backend, options.token, faults);
  const server: Server = createServer({ cert: tls.cert, key: tls.key }, (req, res) => {
    handler(req, res).catch((error: unknown) => {
      options.log?.(`[stand-in] ${String(error)}`);
      if (!res.headersSent) send(req, res, 500, { message: 'Internal error' }, 'Internal Server Error');
      else res.end();
    });
  });
  const host = options.host ?? '127.0.0.1';
  await new Promise<void>((resolveListen, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, host, () => resolveListen());
  });
  const { port } = server.address() as AddressInfo;
  const url = `https://${host.includes(':') ? `[${host}]` : host}:${port}`;
  return {
    url,
    apiUrl: `${url}${API_PREFIX}`,
    port,
    caFile: tls.caFile,
    backend,
    faults,
    close: () =>
      new Promise<void>((resolveClose) => {
        server.closeAllConnections();
        server.close(() => {
          // A generated certificate lives only as long as its server.
          if (tls.tempDir) rmSync(tls.tempDir, { recursive: true, force: true });
          resolveClose();
        });
      }),
  };
}

function parseArgs(argv: string[]): StandInOptions {
  const options: StandInOptions = { port: 8443, log: (line) => console.error(line) };
  for (let i = 0; i < argv.length; i += 1) {
    const flag = argv[i];
    const value = argv[i + 1];
    const need = () => {
      if (value === undefined) throw new Error(`${flag} needs a value`);
      i += 1;
      return value;
    };
    switch (flag) {
      case '--port': {
        const port = Number(need());
        if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`bad port: ${value}`);
        options.port = port;
        break;
      }
      case '--host':
        options.host = need();
        break;
      case '--token':
        options.token = need();
        break;
      case '--cert':
        options.cert = need();
        break;
      case '--key':
        options.key = need();
        break;
      case '--tls-dir':
        options.tlsDir = need();
        break;
      case '--fixture':
        options.fixture = need();
        break;
      default:
        throw new Error(`unknown option: ${flag}`);
    }
  }
  return options;
}

async function main(): Promise<void> {
  const options = parseArgs(process.argv.slice(2));
  const standIn = await startStandIn(options);
  console.log(`Ledrona stand-in listening on ${standIn.apiUrl}`);
  if (standIn.caFile) console.log(`Trust this certificate to connect: ${standIn.caFile}`);
  if (options.token !== undefined) console.log('Bearer token required.');
  const stop = () => {
    void standIn.close().then(() => process.exit(0));
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  main().catch((error: unknown) => {
    console.error(`[stand-in] ${error instanceof Error ? error.message : String(error)}`);
    process.exit(1);
  });
}
