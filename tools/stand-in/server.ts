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
import { createDemoBackend } from '../../app/service/demo-backend';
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

export type StandIn = {
  url: string;
  apiUrl: string;
  port: number;
  /** The CA (or self-signed certificate) a client must trust. */
  caFile: string | null;
  backend: FixtureBackend;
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

function send(req: IncomingMessage, res: ServerResponse, status: number, body: unknown, statusText?: string): void {
  const text = body === undefined ? '' : JSON.stringify(body);
  const headers = { ...corsHeaders(req), 'Content-Type': 'application/json; charset=utf-8' };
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

export function createHandler(backend: FixtureBackend, token?: string) {
  return async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
    const method = (req.method ?? 'GET').toUpperCase();
    if (method === 'OPTIONS') {
      res.writeHead(204, corsHeaders(req));
      res.end();
      return;
    }
    const url = new URL(req.url ?? '/', 'https://stand-in.invalid');
    if (method === 'POST' && url.pathname === '/__stand-in/reset') {
      backend.seed();
      send(req, res, 204, undefined);
      return;
    }
    const fixture = /^\/__stand-in\/fixtures\/([^/]+)$/.exec(url.pathname);
    if (method === 'POST' && fixture) {
      const loaded = backend.loadFixture(decodeURIComponent(fixture[1]));
      send(req, res, loaded ? 204 : 404, loaded ? undefined : { message: `No fixture ${fixture[1]}` });
      return;
    }
    if (url.pathname !== API_PREFIX && !url.pathname.startsWith(`${API_PREFIX}/`)) {
      send(req, res, 404, { message: 'Not found' }, 'Not Found');
      return;
    }
    if (token !== undefined && req.headers.authorization !== `Bearer ${token}`) {
      send(req, res, 401, { message: 'Unauthenticated.' }, 'Unauthorized');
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

    const outcome = backend.handle(
      { method, url: url.pathname.slice(API_PREFIX.length), params: [...url.searchParams], body },
      STAND_IN_BASE,
    );
    if (outcome.kind === 'unhandled') {
      send(req, res, 404, { message: outcome.message }, 'Not Found');
      return;
    }
    send(req, res, outcome.reply.status, outcome.reply.body, outcome.reply.statusText);
  };
}

export async function startStandIn(options: StandInOptions = {}): Promise<StandIn> {
  const tls = makeTls(options);
  const backend = withFixtures(createDemoBackend());
  if (options.fixture !== undefined && !backend.loadFixture(options.fixture)) throw new Error(`no fixture named ${options.fixture}`);
  const handler = createHandler(backend, options.token);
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
