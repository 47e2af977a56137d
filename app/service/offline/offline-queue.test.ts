import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setConfigSource } from '../api-client';
import { loadFreshPage } from '../window-navigation';
import { initI18n } from '../../i18n/i18n';
import { useToastStore } from '../../ui/toast';
import {
  createFakeHttpService,
  createFakeSqlService,
  installFakeHost,
  type FakeHost,
  type FakeHttpReply,
  type FakeHttpRequest,
  type FakeSqlService,
} from '../testing/fake-host';
import type { WorkSummary } from '../work-summary';
import { writeKeyHeaders } from '../write-key';
import {
  enqueueOffline,
  MIGRATIONS,
  NO_HOST_MESSAGE,
  NOT_FAILED_MESSAGE,
  NOT_IN_CONFLICT_MESSAGE,
  OfflineQueueService,
  type NewQueuedRequest,
} from './offline-queue';

vi.mock('../window-navigation', () => ({ loadFreshPage: vi.fn() }));

const BASE = 'https://app.ledrona.ch/api/v1';
const DB = 'offline_queue.db';

type Answer = FakeHttpReply | 'no-reply';

let sql: FakeSqlService;
let host: FakeHost | null;
let answers: Answer[];
let sent: FakeHttpRequest[];

function checkout(n: number, extra: Partial<NewQueuedRequest> = {}): NewQueuedRequest {
  return {
    url: '/kiosk/movements',
    method: 'POST',
    data: { kind: 'rental', renter_id: n, lines: [{ item_id: 101, quantity: 1 }], status: 'ongoing' },
    headers: writeKeyHeaders(`key-${n}`),
    retryCount: 0,
    maxRetries: 3,
    status: 'pending',
    ...extra,
  };
}

/** Each request takes the next answer; once they run out, 201. */
function installHost(): void {
  const http = createFakeHttpService(async () => {
    const answer = answers.shift() ?? { status: 201, body: '{}' };
    if (answer === 'no-reply') throw new Error('Connection refused');
    return answer;
  });
  sent = http.requests;
  host = installFakeHost({ ...sql.handlers, ...http.handlers });
  setConfigSource(() => ({ apiBaseUrl: BASE, apiToken: 'tok' }));
}

function rows() {
  return sql.query(DB, 'SELECT id, status, retry_count, error, conflict_data FROM request_queue ORDER BY timestamp');
}

function sentBodies() {
  return sent.map((r) => (JSON.parse(r.body ?? 'null') as { renter_id: number }).renter_id);
}

/** Stores requests with strictly increasing timestamps. */
async function enqueueAll(queue: OfflineQueueService, requests: NewQueuedRequest[]): Promise<string[]> {
  const ids: string[] = [];
  for (const request of requests) {
    ids.push(await queue.enqueue(request));
    vi.advanceTimersByTime(1);
  }
  return ids;
}

beforeAll(() => {
  initI18n('fr');
});

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_700_000_000_000);
  sql = await createFakeSqlService();
  answers = [];
  installHost();
  useToastStore.setState({ toasts: [] });
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.useRealTimers();
});

describe('initialisation and migrations', () => {
  it('creates both tables and records each version once; a second start applies nothing', async () => {
    await new OfflineQueueService().initialize();
    const first = sql.query(DB, 'SELECT version, description, applied_at FROM schema_migrations');
    expect(first).toEqual([
      { version: 1, description: 'create initial request_queue table', applied_at: 1_700_000_000_000 },
      { version: 2, description: 'describe each write for the person who resolves it', applied_at: 1_700_000_000_000 },
      { version: 3, description: 'count delivered and dropped writes by day', applied_at: 1_700_000_000_000 },
    ]);

    vi.setSystemTime(1_700_000_999_000);
    await new OfflineQueueService().initialize();
    expect(sql.query(DB, 'SELECT version, applied_at FROM schema_migrations')).toEqual([
      { version: 1, applied_at: 1_700_000_000_000 },
      { version: 2, applied_at: 1_700_000_000_000 },
      { version: 3, applied_at: 1_700_000_000_000 },
    ]);
    const columns = sql.query(DB, 'PRAGMA table_info(request_queue)').map((c) => c.name);
    expect(columns).toEqual(['id', 'url', 'method', 'data', 'headers', 'timestamp', 'retry_count', 'max_retries', 'status', 'error', 'conflict_data', 'summary']);
  });

  it('keeps the writes of a queue made before the summaries, and replays them', async () => {
    // The file of a kiosk that ran before the summaries: version 1 only, with a write in it.
    await sql.handlers.sql_load?.({ db: `sqlite:${DB}` });
    sql.query(DB, "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, description TEXT NOT NULL, applied_at INTEGER NOT NULL)");
    sql.query(DB, "INSERT INTO schema_migrations VALUES (1, 'create initial request_queue table', 1)");
    sql.query(DB, MIGRATIONS[0]?.statement ?? '');
    sql.query(DB, `INSERT INTO request_queue (id, url, method, data, headers, timestamp) VALUES ('old', '/kiosk/movements', 'POST', '{"renter_id":9}', '{}', 1)`);
    const queue = new OfflineQueueService();
    expect((await queue.getPending()).map((r) => [r.id, r.summary])).toEqual([['old', undefined]]);
    await queue.processQueue();
    expect(sentBodies()).toEqual([9]);
  });

  it('shares one attempt among concurrent first callers', async () => {
    const queue = new OfflineQueueService();
    await Promise.all([queue.getStats(), queue.getPending(), queue.getConflicts(), queue.initialize()]);
    expect(host?.names().filter((n) => n === 'sql_load')).toHaveLength(1);
  });

  it('logs a failed attempt, fails the operation, and tries again on the next one', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    sql.breakCommand('sql_load', 'disk I/O error');
    const queue = new OfflineQueueService();
    await expect(queue.enqueue(checkout(1))).rejects.toThrow('disk I/O error');
    expect(log).toHaveBeenCalledWith('Failed to initialize offline queue:', expect.any(Error));
    expect(queue.isInitialized).toBe(false);

    sql.breakCommand('sql_load', null);
    await queue.enqueue(checkout(1));
    expect(rows()).toHaveLength(1);
  });

  it('closes the database again when its migrations fail, so that failed attempts hold no handle', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    sql.breakCommand('sql_execute', 'disk I/O error');
    const queue = new OfflineQueueService();
    for (let attempt = 0; attempt < 3; attempt += 1) await expect(queue.initialize()).rejects.toThrow('disk I/O error');
    const loaded = host?.calls.filter((c) => c.name === 'sql_load').length;
    const closed = host?.calls.filter((c) => c.name === 'sql_close').length;
    expect([loaded, closed]).toEqual([3, 3]);
  });
});

describe('storing and reading', () => {
  it('stores the request with JSON columns and reads it back', async () => {
    const queue = new OfflineQueueService();
    const id = await queue.enqueue(checkout(7));
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const [row] = sql.query(DB, 'SELECT * FROM request_queue');
    expect(row).toEqual({
      id,
      url: '/kiosk/movements',
      method: 'POST',
      data: JSON.stringify(checkout(7).data),
      headers: '{"Idempotency-Key":"key-7"}',
      timestamp: 1_700_000_000_000,
      retry_count: 0,
      max_retries: 3,
      status: 'pending',
      error: null,
      conflict_data: null,
      summary: null,
    });
    expect(await queue.getPending()).toEqual([
      {
        id,
        url: '/kiosk/movements',
        method: 'POST',
        data: checkout(7).data,
        headers: { 'Idempotency-Key': 'key-7' },
        timestamp: 1_700_000_000_000,
        retryCount: 0,
        maxRetries: 3,
        status: 'pending',
        error: null,
      },
    ]);
    const summary: WorkSummary = { kind: 'rental', renterName: 'Equipe Cuisine', lines: [{ name: 'Talkie festival', quantity: 2 }] };
    const described = await queue.enqueue(checkout(8, { summary }));
    expect((await queue.getPending()).find((r) => r.id === described)?.summary).toEqual(summary);
  });

  it('counts an empty table as zero and each state in its own member', async () => {
    const queue = new OfflineQueueService();
    expect(await queue.getStats()).toEqual({ pending: 0, failed: 0, conflicts: 0, total: 0 });
    const [a, , c, d] = await enqueueAll(queue, [checkout(1), checkout(2), checkout(3), checkout(4)]);
    await queue.updateStatus(a, 'retrying');
    await queue.updateStatus(c, 'failed', 'Server error');
    await queue.updateStatus(d, 'conflict');
    expect(await queue.getStats()).toEqual({ pending: 2, failed: 1, conflicts: 1, total: 4 });
    expect((await queue.getPending()).map((r) => r.status)).toEqual(['retrying', 'pending']);
    expect((await queue.getFailed()).map((r) => r.error)).toEqual(['Server error']);
  });

  it('clear and remove delete rows', async () => {
    const queue = new OfflineQueueService();
    const [a] = await enqueueAll(queue, [checkout(1), checkout(2), checkout(3)]);
    await queue.remove(a);
    expect(rows()).toHaveLength(2);
    await queue.clear();
    expect(rows()).toEqual([]);
  });
});

describe('replay', () => {
  it('sends each request in order with its stored headers and body, then deletes it', async () => {
    const queue = new OfflineQueueService();
    await enqueueAll(queue, [checkout(1), checkout(2)]);
    await queue.processQueue();
    expect(sentBodies()).toEqual([1, 2]);
    expect(sent[0]).toMatchObject({ method: 'POST', url: `${BASE}/kiosk/movements` });
    expect(sent[0].headers).toMatchObject({ 'Idempotency-Key': 'key-1', Authorization: 'Bearer tok' });
    expect(rows()).toEqual([]);
  });

  it('leaves out a stored header whose value is a structure, instead of sending "[object Object]"', async () => {
    const queue = new OfflineQueueService();
    const headers = { 'Idempotency-Key': 'key-1', 'X-Nested': { a: 1 }, 'X-List': ['a'], 'X-Off': false, 'X-Count': 2 };
    await queue.enqueue(checkout(1, { headers: headers as unknown as Record<string, string> }));
    await queue.processQueue();
    expect(sent[0].headers).toMatchObject({ 'Idempotency-Key': 'key-1', 'X-Count': '2' });
    const names = Object.keys(sent[0].headers).map((h) => h.toLowerCase());
    expect(names.sort()).toEqual(['accept', 'authorization', 'content-type', 'idempotency-key', 'x-count']);
  });

  it('keeps a request without a reply pending with its retries, and stops the run behind it', async () => {
    const queue = new OfflineQueueService();
    await enqueueAll(queue, [checkout(1), checkout(2)]);
    answers = ['no-reply'];
    await queue.processQueue();
    expect(sentBodies()).toEqual([1]);
    expect(rows().map((r) => [r.status, r.retry_count, r.error])).toEqual([
      ['pending', 0, null],
      ['pending', 0, null],
    ]);
    // Any number of unanswered runs never gives the write up.
    answers = ['no-reply', 'no-reply', 'no-reply', 'no-reply'];
    for (let run = 0; run < 4; run += 1) await queue.processQueue();
    expect(rows().map((r) => r.status)).toEqual(['pending', 'pending']);
    await queue.processQueue();
    expect(sentBodies()).toEqual([1, 1, 1, 1, 1, 1, 2]);
    expect(rows()).toEqual([]);
  });

  it('gives a request up after three failed replies and goes on with the next one in each run', async () => {
    const queue = new OfflineQueueService();
    await enqueueAll(queue, [checkout(1), checkout(2)]);
    const busy: FakeHttpReply = { status: 503, body: '{"message":"Maintenance"}' };
    answers = [busy, { status: 201 }, busy, busy];
    await queue.processQueue();
    expect(rows().map((r) => [r.status, r.retry_count])).toEqual([['pending', 1]]);
    await queue.processQueue();
    expect(rows().map((r) => [r.status, r.retry_count])).toEqual([['pending', 2]]);
    await queue.processQueue();
    expect(rows().map((r) => [r.status, r.retry_count, r.error])).toEqual([['failed', 3, 'Maintenance']]);
    await queue.processQueue();
    expect(sentBodies()).toEqual([1, 2, 1, 1]);
  });

  it.each([
    [422, { status: 422, body: '{"message":"The code has already been taken."}' }, 'conflict', 'The code has already been taken.'],
    [404, { status: 404, body: '' }, 'conflict', 'Erreur serveur (404)'],
    [409, { status: 409, body: '{"message":"Stock changed"}' }, 'conflict', 'Stock changed'],
    [408, { status: 408, body: '' }, 'pending', null],
    [429, { status: 429, body: '' }, 'pending', null],
    [500, { status: 500, body: '' }, 'pending', null],
  ] as const)('a reply %i makes the request %s', async (status, answer, state, reason) => {
    const queue = new OfflineQueueService();
    await enqueueAll(queue, [checkout(1), checkout(2)]);
    answers = [answer];
    await queue.processQueue();
    expect(sentBodies()).toEqual([1, 2]);
    const [row] = rows();
    expect(row.status).toBe(state);
    if (reason === null) {
      expect(row.retry_count).toBe(1);
      expect(row.conflict_data).toBeNull();
    } else {
      expect(row.retry_count).toBe(0);
      expect(JSON.parse(String(row.conflict_data))).toEqual({ conflictReason: reason, status });
      const [conflict] = await queue.getConflicts();
      expect(conflict.conflictData).toEqual({ conflictReason: reason, status });
    }
  });

  it.each([
    [429, '30', 30_000],
    [503, '30', 30_000],
    [503, new Date(1_700_000_100_000).toUTCString(), 90_000],
    // Never stalled for hours by one reply.
    [429, '86400', 600_000],
  ])('waits as a %i reply with Retry-After %s asks, keeping the write and its retries', async (status, retryAfter, waitMs) => {
    const queue = new OfflineQueueService();
    await enqueueAll(queue, [checkout(1), checkout(2)]);
    // On a whole second, as an HTTP date is.
    const start = 1_700_000_010_000;
    vi.setSystemTime(start);
    answers = [{ status, headers: [['Retry-After', retryAfter]], body: '' }];
    await queue.processQueue();
    expect(sentBodies()).toEqual([1]);
    expect(rows().map((r) => [r.status, r.retry_count])).toEqual([
      ['pending', 0],
      ['pending', 0],
    ]);
    vi.setSystemTime(start + waitMs - 1);
    await queue.processQueue();
    expect(sentBodies()).toEqual([1]);
    vi.setSystemTime(start + waitMs);
    // Slowed down once, the queue may pace what follows.
    const run = queue.processQueue();
    await vi.advanceTimersByTimeAsync(4000);
    await run;
    expect(sentBodies()).toEqual([1, 1, 2]);
    expect(rows()).toEqual([]);
  });

  // A wait of nothing would send the write again and again, its retries
  // untouched, and it would never reach a person.
  it.each([
    [429, '0'],
    [429, '-5'],
    [429, new Date(1_700_000_000_000).toUTCString()],
    [429, 'soon'],
    [429, '1.5'],
    [429, ''],
    [503, '0'],
    [503, 'soon'],
  ])('counts a %i reply with Retry-After %j as a failed try, so the write reaches a person after its retries', async (status, retryAfter) => {
    const queue = new OfflineQueueService();
    await enqueueAll(queue, [checkout(1)]);
    vi.setSystemTime(1_700_000_010_000);
    const reply = { status, headers: [['Retry-After', retryAfter]] as [string, string][], body: '' };
    for (const [run, expected] of [
      [1, ['pending', 1]],
      [2, ['pending', 2]],
      [3, ['failed', 3]],
    ] as const) {
      answers = [reply];
      await queue.processQueue();
      expect(queue.replayDelay(), `run ${run}`).toBe(0);
      expect(rows().map((r) => [r.status, r.retry_count]), `run ${run}`).toEqual([expected]);
    }
    await queue.processQueue();
    expect(sent).toHaveLength(3);
  });

  it('treats a 401 like no reply: the kiosk goes to its setup screen and the write waits', async () => {
    const queue = new OfflineQueueService();
    await enqueueAll(queue, [checkout(1), checkout(2)]);
    answers = [{ status: 401, body: '{"message":"Unauthenticated."}' }];
    await queue.processQueue();
    expect(sentBodies()).toEqual([1]);
    expect(loadFreshPage).toHaveBeenCalledWith('/setup?reason=token-refused');
    expect(rows().map((r) => [r.status, r.retry_count])).toEqual([
      ['pending', 0],
      ['pending', 0],
    ]);
  });

  it('tells its watchers where each write stands, from stored to delivered, refused, given up or dropped', async () => {
    const queue = new OfflineQueueService();
    const told: string[] = [];
    const stop = queue.watch(({ id, to }) => told.push(`${id}:${to}`));
    const [a, b, c, d] = await enqueueAll(queue, [checkout(1), checkout(2), checkout(3), checkout(4, { maxRetries: 1 })]);
    answers = [{ status: 201 }, { status: 422, body: '{}' }, { status: 503 }, { status: 503 }];
    await queue.processQueue();
    await queue.resolveConflict(b ?? '', 'use-server');
    await queue.discardFailed(d ?? '');
    expect(told).toEqual([
      ...[a, b, c, d].map((id) => `${id}:waiting`),
      `${a}:delivered`,
      `${b}:needs-person`,
      `${d}:needs-person`,
      `${b}:dropped`,
      `${d}:dropped`,
    ]);
    stop();
    await queue.enqueue(checkout(5));
    expect(told).toHaveLength(9);
  });

  it('counts what waits since when, what needs a person, and the writes delivered and dropped, today and before', async () => {
    const queue = new OfflineQueueService();
    vi.setSystemTime(new Date(2026, 11, 17, 23, 59, 0));
    const [, , c] = await enqueueAll(queue, [checkout(1), checkout(2), checkout(3), checkout(4)]);
    answers = [{ status: 201 }, { status: 201 }, { status: 422, body: '{}' }, 'no-reply'];
    await queue.processQueue();
    // The next day: one more delivered, the conflict dropped by a person.
    vi.setSystemTime(new Date(2026, 11, 18, 8, 0, 0));
    const oldest = Date.now();
    await enqueueAll(queue, [checkout(5)]);
    await queue.resolveConflict(c ?? '', 'use-server');
    answers = [{ status: 201 }, 'no-reply'];
    await queue.processQueue();
    expect(await queue.getFigures()).toEqual({
      waiting: 1,
      oldestWaitingAt: oldest,
      conflicts: 0,
      failed: 0,
      dropped: 1,
      delivered: 3,
      deliveredToday: 1,
    });
  });

  it('lets only one run at a time: a second returns without touching any row', async () => {
    let release: (reply: FakeHttpReply) => void = () => {};
    host?.uninstall();
    const http = createFakeHttpService(() => new Promise((resolve) => (release = resolve)));
    sent = http.requests;
    host = installFakeHost({ ...sql.handlers, ...http.handlers });
    const queue = new OfflineQueueService();
    await enqueueAll(queue, [checkout(1)]);
    const first = queue.processQueue();
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    const before = host.calls.length;
    await queue.processQueue();
    expect(host.calls.length).toBe(before);
    expect(rows().map((r) => r.status)).toEqual(['retrying']);
    release({ status: 201 });
    await first;
    expect(rows()).toEqual([]);
    expect(queue.isProcessing).toBe(false);
  });

  it('clears the run mark when the database fails mid-run, and passes the error on', async () => {
    const queue = new OfflineQueueService();
    await enqueueAll(queue, [checkout(1)]);
    sql.breakCommand('sql_execute', 'database is locked');
    await expect(queue.processQueue()).rejects.toThrow('database is locked');
    expect(queue.isProcessing).toBe(false);
  });

  it('picks up after a restart a request an interrupted run left in retrying', async () => {
    await enqueueAll(new OfflineQueueService(), [checkout(1)]);
    sql.query(DB, "UPDATE request_queue SET status = 'retrying'");
    host?.uninstall();
    installHost();
    await new OfflineQueueService().processQueue();
    expect(sentBodies()).toEqual([1]);
    expect(sent[0].headers['Idempotency-Key']).toBe('key-1');
    expect(rows()).toEqual([]);
  });

  it('replays with a time-out of its own', async () => {
    host?.uninstall();
    const http = createFakeHttpService(() => new Promise<never>(() => {}));
    host = installFakeHost({ ...sql.handlers, ...http.handlers });
    const queue = new OfflineQueueService({ replayTimeoutMs: 50 });
    await enqueueAll(queue, [checkout(1)]);
    await queue.processQueue();
    expect(host.names()).toContain('http_cancel');
    expect(rows().map((r) => [r.status, r.retry_count])).toEqual([['pending', 0]]);
  });
});

describe('conflicts and failed writes', () => {
  async function conflictRows(queue: OfflineQueueService, n: number): Promise<string[]> {
    const ids = await enqueueAll(queue, Array.from({ length: n }, (_, i) => checkout(i + 1)));
    answers = ids.map(() => ({ status: 422, body: '{"message":"Refused"}' }));
    await queue.processQueue();
    sent.length = 0;
    return ids;
  }

  it('"use-local" sends the write again at once', async () => {
    const queue = new OfflineQueueService();
    const [id] = await conflictRows(queue, 1);
    await queue.resolveConflict(id, 'use-local');
    expect(sentBodies()).toEqual([1]);
    expect(sent[0].headers['Idempotency-Key']).toBe('key-1');
    expect(rows()).toEqual([]);
  });

  it('"use-server" drops the write; "cancel" leaves it failed as "User cancelled"', async () => {
    const queue = new OfflineQueueService();
    const [a, b] = await conflictRows(queue, 2);
    await queue.resolveConflict(a, 'use-server');
    await queue.resolveConflict(b, 'cancel');
    expect(rows().map((r) => [r.id, r.status, r.error])).toEqual([[b, 'failed', 'User cancelled']]);
    expect(sent).toEqual([]);
  });

  it('refuses to resolve a row that is missing or not in conflict', async () => {
    const queue = new OfflineQueueService();
    const [id] = await enqueueAll(queue, [checkout(1)]);
    await expect(queue.resolveConflict(id, 'use-server')).rejects.toThrow(NOT_IN_CONFLICT_MESSAGE);
    await expect(queue.resolveConflict('missing', 'cancel')).rejects.toThrow(NOT_IN_CONFLICT_MESSAGE);
    expect(rows()).toHaveLength(1);
  });

  it('a failed write goes back to pending with fresh retries, or is discarded', async () => {
    const queue = new OfflineQueueService();
    const [a, b] = await enqueueAll(queue, [checkout(1, { maxRetries: 1 }), checkout(2, { maxRetries: 1 })]);
    answers = [{ status: 500 }, { status: 500 }];
    await queue.processQueue();
    expect(rows().map((r) => r.status)).toEqual(['failed', 'failed']);

    await queue.retryFailed(a);
    await queue.discardFailed(b);
    expect(rows().map((r) => [r.id, r.status, r.retry_count, r.error])).toEqual([[a, 'pending', 0, null]]);
    await expect(queue.retryFailed(a)).rejects.toThrow(NOT_FAILED_MESSAGE);
    await expect(queue.discardFailed(a)).rejects.toThrow(NOT_FAILED_MESSAGE);
    expect(rows()).toHaveLength(1);
  });
});

describe('without the host', () => {
  beforeEach(() => {
    host?.uninstall();
    host = null;
  });

  it('has empty lists and zero counts, and refuses to store', async () => {
    const queue = new OfflineQueueService();
    expect(await queue.getPending()).toEqual([]);
    expect(await queue.getConflicts()).toEqual([]);
    expect(await queue.getStats()).toEqual({ pending: 0, failed: 0, conflicts: 0, total: 0 });
    await queue.processQueue();
    await expect(queue.enqueue(checkout(1))).rejects.toThrow(NO_HOST_MESSAGE);
    expect(queue.isInitialized).toBe(true);
  });
});

describe('enqueueOffline', () => {
  const texts = { queued: 'Hors ligne — emprunt mis en file', failed: "Impossible d'enregistrer" };

  it('stores the write with the queued warning and answers its id, or null with the failed error when it cannot', async () => {
    const id = await enqueueOffline(checkout(1), texts);
    expect(rows().map((r) => r.id)).toEqual([id]);
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    sql.breakCommand('sql_execute', 'disk full');
    expect(await enqueueOffline(checkout(2), texts)).toBeNull();
    expect(log).toHaveBeenCalledWith(expect.any(String), expect.objectContaining({ message: 'disk full' }));
    expect(useToastStore.getState().toasts).toMatchObject([
      { kind: 'warning', message: texts.queued },
      { kind: 'error', message: texts.failed },
    ]);
  });
});
