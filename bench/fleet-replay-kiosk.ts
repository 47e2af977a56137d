// Benchmark-only entry: one kiosk of bench/fleet-replay.mjs, run in a worker
// thread of its own. It is the kiosk's own offline queue, replay pacing and
// API client over the host transport; what the host would do is done in Node:
// its SQL service by a SQLite file of this kiosk (better-sqlite3), its HTTP
// service by real TLS to the stand-in. It is no part of the kiosk's build.
import { readFileSync } from 'node:fs';
import { parentPort, workerData } from 'node:worker_threads';
import BetterSqlite from 'better-sqlite3';
import type { SqlRow, SqlValue } from '../app/host-bridge';
import { setConfigSource } from '../app/service/api-client';
import type { Database } from '../app/service/offline/host-database';
import { OfflineQueueService } from '../app/service/offline/offline-queue';
import { keepReplaying } from '../app/service/offline/replay-pacing';
import { createFakeHttpService } from '../app/service/testing/fake-host';
import { forwardOverHttps } from '../app/service/testing/https-forward';
import { newWriteKey, writeKeyHeaders } from '../app/service/write-key';

export type KioskSetup = { dbFile: string; caFile: string; apiUrl: string; token: string; writes: number; spread: boolean };
export type KioskReport = { keys: string[] } | { drainedAt: number; left: { pending: number; failed: number; conflicts: number } };

const setup = workerData as KioskSetup;

/** The host's SQL service on one file, as the host opens it: WAL, synchronous=FULL, values bound by number. */
function openSqlite(file: string): Database {
  const db = new BetterSqlite(file);
  db.pragma('journal_mode = WAL');
  db.pragma('synchronous = FULL');
  db.pragma('busy_timeout = 5000');
  const bind = (values: readonly SqlValue[]) =>
    Object.fromEntries(values.map((value, i) => [String(i + 1), typeof value === 'boolean' ? Number(value) : value]));
  return {
    execute: async (query, values = []) => db.prepare(query).run(bind(values)).changes,
    select: async (query, values = []) => db.prepare(query).all(bind(values)) as SqlRow[],
  };
}

// The page's bridge to the host, as the kiosk window gives it.
const http = createFakeHttpService(forwardOverHttps(readFileSync(setup.caFile)));
Object.assign(globalThis, {
  window: {
    location: { pathname: '/cockpit' },
    webkit: {
      messageHandlers: {
        ledrona: {
          postMessage: async ({ name, args }: { name: string; args: Record<string, unknown> }) => {
            const handler = http.handlers[name];
            if (!handler) throw new Error(`unknown command \`${name}\``);
            return handler(args);
          },
        },
      },
    },
  },
});
setConfigSource(() => ({ apiBaseUrl: setup.apiUrl, apiToken: setup.token }));

const queue = new OfflineQueueService({ openDatabase: async () => openSqlite(setup.dbFile) });
const port = parentPort;
if (!port) throw new Error('run as a worker thread');

/** A checkout as the lending screens queue it, under a key of its own. */
async function queueCheckout(): Promise<string> {
  const key = newWriteKey();
  const data = { kind: 'rental', renter_id: 1, lines: [{ item_id: 102, quantity: 1 }], status: 'ongoing' };
  await queue.enqueue({ url: '/kiosk/movements', method: 'POST', data, headers: writeKeyHeaders(key), retryCount: 0, maxRetries: 3, status: 'pending' });
  return key;
}

const keys: string[] = [];
for (let i = 0; i < setup.writes; i += 1) keys.push(await queueCheckout());
port.postMessage({ keys } satisfies KioskReport);

// The kiosk's probe has just found the service back: the queue replays as
// the connection monitor has it do.
port.once('message', () => {
  queue.comeBack(Date.now(), setup.spread ? undefined : 0);
  const stop = keepReplaying(
    () => queue.replayDelay(),
    async () => {
      await queue.processQueue().catch((error: unknown) => console.error('Failed to process offline queue:', error));
      const left = await queue.getStats();
      if (left.pending > 0) return;
      stop();
      port.postMessage({ drainedAt: Date.now(), left } satisfies KioskReport);
    },
  );
});
