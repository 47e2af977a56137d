// Benchmark-only entry: bundled by bench/offline-queue.mjs and evaluated in
// the kiosk window, it times the kiosk's own offline queue on the host's SQL
// service and its own API client on the host's HTTP service. It is no part of
// the kiosk's build.
import { getApiClient, setConfigSource } from '../app/service/api-client';
import { OfflineQueueService, type NewQueuedRequest } from '../app/service/offline/offline-queue';
import { newWriteKey, writeKeyHeaders } from '../app/service/write-key';

// A checkout as the lending screens queue it; the stand-in accepts it any
// number of times.
const BODY = { kind: 'rental', renter_id: 1, lines: [{ item_id: 102, quantity: 1 }], status: 'ongoing' };
const URL_PATH = '/kiosk/movements';

// An instance of its own, so that none of the kiosk's toasts or timers mix in.
const queue = new OfflineQueueService();

function checkout(): NewQueuedRequest {
  return { url: URL_PATH, method: 'POST', data: BODY, headers: writeKeyHeaders(newWriteKey()), retryCount: 0, maxRetries: 3, status: 'pending' };
}

async function emptyQueue(): Promise<void> {
  await queue.clear();
  const { total } = await queue.getStats();
  if (total !== 0) throw new Error(`the queue still holds ${total} rows`);
}

const bench = {
  /** Points the API client at the service; the kiosk itself stays unconfigured. */
  useService(apiBaseUrl: string, apiToken: string): void {
    setConfigSource(() => ({ apiBaseUrl, apiToken }));
  },

  /** Times `count` calls of `enqueue` one after the other, after `warmUp` untimed ones. */
  async timeEnqueues(count: number, warmUp: number): Promise<number[]> {
    await emptyQueue();
    const times: number[] = [];
    for (let i = 0; i < warmUp + count; i += 1) {
      const start = performance.now();
      await queue.enqueue(checkout());
      if (i >= warmUp) times.push(performance.now() - start);
    }
    await emptyQueue();
    return times;
  },

  /** Queues `count` checkouts, then times one `processQueue` run that must deliver them all. */
  async timeReplay(count: number): Promise<number> {
    await emptyQueue();
    for (let i = 0; i < count; i += 1) await queue.enqueue(checkout());
    const start = performance.now();
    await queue.processQueue();
    const elapsed = performance.now() - start;
    const left = await queue.getStats();
    if (left.total !== 0) throw new Error(`the replay left ${JSON.stringify(left)}`);
    return elapsed;
  },

  /** A control route of the stand-in (outside the API), through the same client. */
  async standIn(method: string, origin: string, path: string): Promise<unknown> {
    return (await getApiClient().request({ url: `${origin}${path}`, method })).data;
  },

  /** Times `count` bare sequential posts of the same checkout through the same client and transport. */
  async timeBareRequests(count: number): Promise<number> {
    const client = getApiClient();
    const start = performance.now();
    for (let i = 0; i < count; i += 1) {
      await client.request({ url: URL_PATH, method: 'POST', data: BODY, headers: writeKeyHeaders(newWriteKey()), timeout: queue.replayTimeoutMs });
    }
    return performance.now() - start;
  },
};

declare global {
  interface Window {
    queueBench?: typeof bench;
  }
}

window.queueBench = bench;
