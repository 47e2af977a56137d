import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { startStandIn, type Fault, type StandIn } from '../../../tools/stand-in/server';
import { getApiClient, setConfigSource } from '../api-client';
import { isNetworkError } from '../errors';
import { createMovement, movementBody } from '../kiosk-api';
import { createFakeHttpService, createFakeSqlService, installFakeHost, type FakeHost, type FakeHttpRequest } from '../testing/fake-host';
import { forwardOverHttps } from '../testing/https-forward';
import { newWriteKey, writeKeyHeaders } from '../write-key';
import { enqueueOffline, offlineQueue } from './offline-queue';

// A scripted run of many checkouts through the kiosk's own client, host
// transport and queue, against the HTTPS stand-in playing network faults:
// no write the kiosk accepted may be lost, none applied twice.

vi.mock('../window-navigation', () => ({ loadFreshPage: vi.fn() }));

const WRITES = 120;
const TIME_OUT_MS = 250;
const LATE_MS = TIME_OUT_MS + 350;
const FAULT_RATE = 0.35;

let standIn: StandIn;
let host: FakeHost;
let faultsOn = true;

/** A small seeded generator, so that every run plays the same script. */
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const next = random(20261215);

/** Decides the fault of each write: none, one of the five, or a burst of 500s. */
function pickFaults(): Fault[] {
  if (next() >= FAULT_RATE) return [];
  const roll = Math.floor(next() * 5);
  if (roll === 0) return [{ kind: 'drop' }];
  if (roll === 1) return [{ kind: 'cut' }];
  if (roll === 2) return [{ kind: 'late', delayMs: LATE_MS }];
  if (roll === 3) return [{ kind: 'refuse' }];
  return Array.from({ length: 2 + Math.floor(next() * 3) }, () => ({ kind: 'error' }) as Fault);
}

/** The host's HTTP service: real TLS to the stand-in, with faults drawn for each write. */
function forward(ca: Buffer) {
  const send = forwardOverHttps(ca);
  return (req: FakeHttpRequest) => {
    if (faultsOn && req.method !== 'GET' && standIn.faults.queued.length === 0) standIn.faults.queued.push(...pickFaults());
    return send(req);
  };
}

beforeAll(async () => {
  standIn = await startStandIn({ port: 0, token: 'fault-run' });
  const ca = readFileSync(standIn.caFile ?? '');
  const sql = await createFakeSqlService();
  const http = createFakeHttpService(forward(ca));
  host = installFakeHost({ ...sql.handlers, ...http.handlers });
  setConfigSource(() => ({ apiBaseUrl: standIn.apiUrl, apiToken: 'fault-run' }));
  // Online attempts give up as quickly as replays do, instead of after 15 s.
  getApiClient().defaults.timeout = TIME_OUT_MS;
}, 60_000);

afterAll(async () => {
  host?.uninstall();
  await standIn?.close();
});

type Outcome = 'confirmed' | 'queued' | 'refused';

/**
 * A checkout as the flows make it: one key and the query cache's one retry.
 * Once an attempt got no reply the write may have been applied, so it is
 * queued (its key settles it on replay) even when the retry got a refusal;
 * only a write refused at every attempt is reported as not done.
 */
async function checkout(renterId: number): Promise<{ key: string; outcome: Outcome }> {
  const key = newWriteKey();
  const lines = [{ item_id: 102, quantity: 1 }];
  let unanswered = false;
  for (let attempt = 0; attempt < 2; attempt += 1) {
    try {
      await createMovement('rental', renterId, lines, 'ongoing', key);
      return { key, outcome: 'confirmed' };
    } catch (error) {
      unanswered ||= isNetworkError(error);
    }
  }
  if (!unanswered) return { key, outcome: 'refused' };
  const stored = await enqueueOffline(
    { url: '/kiosk/movements', method: 'POST', data: movementBody('rental', renterId, lines, 'ongoing'), headers: writeKeyHeaders(key), retryCount: 0, maxRetries: 3, status: 'pending' },
    { queued: 'queued', failed: 'failed' },
  );
  expect(stored).toEqual(expect.any(String));
  return { key, outcome: 'queued' };
}

/** Without faults: replays until the queue is empty, resolving conflicts and failed writes as a person would. */
async function drain(): Promise<void> {
  faultsOn = false;
  standIn.faults.queued.length = 0;
  for (let round = 0; round < 10; round += 1) {
    await offlineQueue.processQueue();
    for (const conflict of await offlineQueue.getConflicts()) await offlineQueue.resolveConflict(conflict.id, 'use-local');
    for (const failed of await offlineQueue.getFailed()) await offlineQueue.retryFailed(failed.id);
    if ((await offlineQueue.getStats()).total === 0) return;
  }
}

it(
  'loses no accepted write and applies none twice under drops, cut replies, late replies, 500 bursts and refusals',
  async () => {
    offlineQueue.replayTimeoutMs = TIME_OUT_MS;
    const writes: { key: string; outcome: Outcome }[] = [];
    for (let n = 0; n < WRITES; n += 1) {
      writes.push(await checkout(1 + (n % 3)));
      if (n % 10 === 9) await offlineQueue.processQueue();
    }
    const faultsDuringRun = Object.values(standIn.faults.injected).reduce((a, b) => a + b, 0);
    await drain();

    const applied = new Map<string, number>();
    for (const entry of standIn.faults.ledger) applied.set(entry.key ?? '', (applied.get(entry.key ?? '') ?? 0) + 1);
    const accepted = writes.filter((w) => w.outcome !== 'refused');
    const lost = accepted.filter((w) => !applied.has(w.key)).length;
    const duplicated = writes.filter((w) => (applied.get(w.key) ?? 0) > 1).length;
    const refusedButApplied = writes.filter((w) => w.outcome === 'refused' && applied.has(w.key)).length;
    const injected = standIn.faults.injected;

    console.log(
      `writes: ${WRITES} (confirmed online ${writes.filter((w) => w.outcome === 'confirmed').length}, queued ${writes.filter((w) => w.outcome === 'queued').length}, refused to the user ${writes.length - accepted.length}); ` +
        `faults injected: ${faultsDuringRun} (drop ${injected.drop}, cut ${injected.cut}, late ${injected.late}, 500 ${injected.error}, 422 ${injected.refuse}); ` +
        `lost: ${lost}; duplicated: ${duplicated}`,
    );

    expect(await offlineQueue.getStats()).toEqual({ pending: 0, failed: 0, conflicts: 0, total: 0 });
    expect(Object.values(injected).every((count) => count > 0)).toBe(true);
    expect(writes.filter((w) => w.outcome === 'queued').length).toBeGreaterThan(0);
    expect({ lost, duplicated, refusedButApplied }).toEqual({ lost: 0, duplicated: 0, refusedButApplied: 0 });
    // The service's own data agrees with the ledger: one movement per applied write.
    const listed = await getApiClient().get('/movements', { params: { status: 'ongoing', per_page: 500 } });
    expect((listed.data as { total: number }).total).toBe(1 + accepted.length);
  },
  180_000,
);
