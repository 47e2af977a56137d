import { isHost, type SqlRow } from '../../host-bridge';
import { toast } from '../../ui/toast';
import { getApiClient } from '../api-client';
import { describeError, isNetworkError } from '../errors';
import { DEFAULT_TIMEOUT_MS, sendableHeaders } from '../fetch-transport';
import { isRecord } from '../../lib/is-record';
import { isWorkSummary, type WorkSummary } from '../work-summary';
import { countOf, migrated, openMigratedDatabase, parseJsonColumn, type Database, type Migration } from './host-database';
import { comebackSpreadMs, ReplayPace, retryAfterMs } from './replay-pacing';

// Checkouts and returns that got no reply, kept in SQLite through the host's
// SQL service and replayed oldest first.
//
// Durability: the queue relies on the host's SQL service opening its
// databases with a rollback (or WAL) journal and synchronous=FULL. Each
// statement here runs in autocommit, so a row inserted by `enqueue` is on
// disk, and survives a power cut, once the call returns.

export const OFFLINE_QUEUE_DB = 'sqlite:offline_queue.db';

export type QueueStatus = 'pending' | 'retrying' | 'failed' | 'conflict';

/** What a refused replay left for a person to decide on. */
export type ConflictData = { conflictReason?: string; status?: number; [member: string]: unknown };

export type QueuedRequest = {
  id: string;
  url: string;
  method: string;
  data?: unknown;
  headers?: unknown;
  timestamp: number;
  retryCount: number;
  maxRetries: number;
  status: QueueStatus;
  error: string | null;
  conflictData?: ConflictData;
  /** What the write did, for the person who may have to resolve it. */
  summary?: WorkSummary;
};

export type QueueStats = { pending: number; failed: number; conflicts: number; total: number };

/** What the status page shows of the queue; times in ms since the epoch. */
export type QueueFigures = {
  waiting: number;
  oldestWaitingAt: number | null;
  conflicts: number;
  failed: number;
  dropped: number;
  delivered: number;
  deliveredToday: number;
};

/** The local calendar day, as the tally keys it. */
export function tallyDay(at = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

export type NewQueuedRequest = {
  url: string;
  method: string;
  data: unknown;
  headers: Record<string, string>;
  retryCount: number;
  maxRetries: number;
  status: 'pending';
  summary?: WorkSummary;
};

/**
 * Where a stored write stands, told to watchers after each change: waiting to
 * be sent, delivered (gone from the queue), needing a person (refused, or
 * given up after its retries), or dropped by a person.
 */
export type QueueChange = { id: string; to: 'waiting' | 'delivered' | 'needs-person' | 'dropped' };
export type QueueWatcher = (change: QueueChange) => void;

export type ConflictChoice = 'use-local' | 'use-server' | 'cancel';

export const NO_HOST_MESSAGE = 'The offline queue is unavailable outside the kiosk window (no host)';
export const NOT_IN_CONFLICT_MESSAGE = 'Request not found or not in conflict state';
export const NOT_FAILED_MESSAGE = 'Request not found or not in failed state';
export const USER_CANCELLED = 'User cancelled';

export const MIGRATIONS: readonly Migration[] = [
  {
    version: 1,
    description: 'create initial request_queue table',
    statement: `CREATE TABLE IF NOT EXISTS request_queue (
      id TEXT PRIMARY KEY,
      url TEXT NOT NULL,
      method TEXT NOT NULL,
      data TEXT,
      headers TEXT,
      timestamp INTEGER NOT NULL,
      retry_count INTEGER DEFAULT 0,
      max_retries INTEGER DEFAULT 3,
      status TEXT DEFAULT 'pending',
      error TEXT,
      conflict_data TEXT
    )`,
  },
  {
    version: 2,
    description: 'describe each write for the person who resolves it',
    statement: 'ALTER TABLE request_queue ADD COLUMN summary TEXT',
  },
  {
    version: 3,
    description: 'count delivered and dropped writes by day',
    statement: `CREATE TABLE IF NOT EXISTS queue_tally (
      day TEXT NOT NULL,
      outcome TEXT NOT NULL,
      count INTEGER NOT NULL,
      PRIMARY KEY (day, outcome)
    )`,
  },
];

const SQL = {
  insert: `INSERT INTO request_queue (id, url, method, data, headers, timestamp, retry_count, max_retries, status, summary)
    VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)`,
  pending: "SELECT * FROM request_queue WHERE status IN ('pending', 'retrying') ORDER BY timestamp ASC",
  conflicts: "SELECT * FROM request_queue WHERE status = 'conflict' ORDER BY timestamp ASC",
  failed: "SELECT * FROM request_queue WHERE status = 'failed' ORDER BY timestamp ASC",
  stats: `SELECT
    SUM(CASE WHEN status IN ('pending', 'retrying') THEN 1 ELSE 0 END) AS pending,
    SUM(CASE WHEN status = 'failed' THEN 1 ELSE 0 END) AS failed,
    SUM(CASE WHEN status = 'conflict' THEN 1 ELSE 0 END) AS conflicts,
    COUNT(*) AS total
    FROM request_queue`,
  retryCount: "UPDATE request_queue SET retry_count = $1, status = 'pending' WHERE id = $2",
  conflict: "UPDATE request_queue SET status = 'conflict', error = NULL, conflict_data = $1 WHERE id = $2",
  byId: 'SELECT * FROM request_queue WHERE id = $1',
  updateStatus: 'UPDATE request_queue SET status = $1, error = $2 WHERE id = $3',
  retryFailed: "UPDATE request_queue SET status = 'pending', retry_count = 0, error = NULL WHERE id = $1 AND status = 'failed'",
  discardFailed: "DELETE FROM request_queue WHERE id = $1 AND status = 'failed'",
  remove: 'DELETE FROM request_queue WHERE id = $1',
  waiting: "SELECT COUNT(*) AS waiting, MIN(timestamp) AS oldest FROM request_queue WHERE status IN ('pending', 'retrying')",
  tally: `INSERT INTO queue_tally (day, outcome, count) VALUES ($1, $2, $3)
    ON CONFLICT (day, outcome) DO UPDATE SET count = count + excluded.count`,
  tallies: `SELECT
    SUM(CASE WHEN outcome = 'delivered' THEN count ELSE 0 END) AS delivered,
    SUM(CASE WHEN outcome = 'delivered' AND day = $1 THEN count ELSE 0 END) AS delivered_today,
    SUM(CASE WHEN outcome = 'dropped' THEN count ELSE 0 END) AS dropped
    FROM queue_tally`,
  clear: 'DELETE FROM request_queue',
};

function toQueuedRequest(row: SqlRow): QueuedRequest {
  const request: QueuedRequest = {
    id: String(row.id),
    url: String(row.url),
    method: String(row.method),
    timestamp: countOf(row.timestamp, 0),
    retryCount: countOf(row.retry_count, 0),
    maxRetries: countOf(row.max_retries, 3),
    status: String(row.status) as QueueStatus,
    error: typeof row.error === 'string' ? row.error : null,
  };
  const data = parseJsonColumn(row.data);
  if (data !== undefined) request.data = data;
  const headers = parseJsonColumn(row.headers);
  if (headers !== undefined) request.headers = headers;
  const conflictData = parseJsonColumn(row.conflict_data);
  if (isRecord(conflictData)) request.conflictData = conflictData;
  const summary = parseJsonColumn(row.summary);
  if (isWorkSummary(summary)) request.summary = summary;
  return request;
}

/**
 * How one replay ended. `unanswered`: no reply (or a 401, which sends the
 * kiosk to its setup screen): the write keeps its place and its retries.
 * `slowed`: the service asked for time (429 or 503 with Retry-After): the
 * write keeps its place and its retries, and nothing is replayed before
 * then. `refused`: the service judged the write and said no; a person
 * decides. `failed`: the service could not take it now (5xx, 408, 429 …):
 * one retry used up.
 */
type ReplayOutcome =
  | { kind: 'delivered' }
  | { kind: 'unanswered' }
  | { kind: 'slowed'; waitMs: number }
  | { kind: 'refused'; reason: string; status: number }
  | { kind: 'failed'; error: string };

const RETRYABLE_CLIENT_STATUSES = new Set([408, 429]);
const SLOW_DOWN_STATUSES = new Set([429, 503]);

function replyStatus(error: unknown): number | undefined {
  if (!isRecord(error) || !isRecord(error.response)) return undefined;
  const status = error.response.status;
  return typeof status === 'number' ? status : undefined;
}

function replyHeader(error: unknown, name: string): unknown {
  if (!isRecord(error) || !isRecord(error.response) || !isRecord(error.response.headers)) return undefined;
  const headers = error.response.headers;
  const key = Object.keys(headers).find((each) => each.toLowerCase() === name);
  return key === undefined ? undefined : headers[key];
}

export function classifyReplayFailure(error: unknown, now = Date.now()): Exclude<ReplayOutcome, { kind: 'delivered' }> {
  if (isNetworkError(error)) return { kind: 'unanswered' };
  const status = replyStatus(error);
  if (status === 401) return { kind: 'unanswered' };
  const waitMs = status !== undefined && SLOW_DOWN_STATUSES.has(status) ? retryAfterMs(replyHeader(error, 'retry-after'), now) : null;
  if (waitMs !== null) return { kind: 'slowed', waitMs };
  if (status !== undefined && status >= 400 && status < 500 && !RETRYABLE_CLIENT_STATUSES.has(status)) {
    return { kind: 'refused', reason: describeError(error), status };
  }
  return { kind: 'failed', error: describeError(error) };
}

export type OfflineQueueOptions = {
  /** Time-out of one replay; tests shorten it instead of waiting 15 s. */
  replayTimeoutMs?: number;
  /**
   * Opens the queue's database instead of the host's SQL service: the fleet
   * simulation gives each of its kiosks a SQLite file of its own.
   */
  openDatabase?: () => Promise<Database>;
};

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class OfflineQueueService {
  private db: Database | null = null;
  private initialization: Promise<void> | null = null;
  private replaysHeldUntil = 0;
  private untalliedDeliveries = 0;
  private readonly pace = new ReplayPace();
  private readonly openDatabase: (() => Promise<Database>) | undefined;
  isInitialized = false;
  isProcessing = false;
  replayTimeoutMs: number;
  private readonly watchers = new Set<QueueWatcher>();

  constructor(options: OfflineQueueOptions = {}) {
    this.replayTimeoutMs = options.replayTimeoutMs ?? DEFAULT_TIMEOUT_MS;
    this.openDatabase = options.openDatabase;
  }

  /** Calls `watcher` after each change of a stored write; gives back the call that stops it. */
  watch(watcher: QueueWatcher): () => void {
    this.watchers.add(watcher);
    return () => {
      this.watchers.delete(watcher);
    };
  }

  private tell(id: string, to: QueueChange['to']): void {
    // Deliveries are counted once per run, not with a synced commit each.
    if (to === 'delivered') this.untalliedDeliveries += 1;
    if (to === 'dropped') void this.tally('dropped', 1);
    for (const watcher of this.watchers) {
      try {
        watcher({ id, to });
      } catch (error) {
        console.error('[offline] a queue watcher failed:', error);
      }
    }
  }

  /** Opens and migrates the database once; concurrent first callers share the attempt. */
  initialize(): Promise<void> {
    if (this.isInitialized) return Promise.resolve();
    this.initialization ??= this.openAndMigrate().then(
      () => {
        this.isInitialized = true;
      },
      (error: unknown) => {
        console.error('Failed to initialize offline queue:', error);
        // The next operation tries again.
        this.initialization = null;
        throw error;
      },
    );
    return this.initialization;
  }

  private async openAndMigrate(): Promise<void> {
    if (this.openDatabase) this.db = await migrated(await this.openDatabase(), MIGRATIONS);
    else if (isHost()) this.db = await openMigratedDatabase(OFFLINE_QUEUE_DB, MIGRATIONS);
  }

  /** The database once initialised; null without the host. */
  private async database(): Promise<Database | null> {
    await this.initialize();
    return this.db;
  }

  private async requireDatabase(): Promise<Database> {
    await this.initialize();
    if (!this.db) throw new Error(NO_HOST_MESSAGE);
    return this.db;
  }

  async enqueue(request: NewQueuedRequest): Promise<string> {
    const db = await this.requireDatabase();
    const id = crypto.randomUUID();
    await db.execute(SQL.insert, [
      id,
      request.url,
      request.method,
      JSON.stringify(request.data ?? null),
      JSON.stringify(request.headers),
      Date.now(),
      request.retryCount,
      request.maxRetries,
      request.status,
      request.summary === undefined ? null : JSON.stringify(request.summary),
    ]);
    this.tell(id, 'waiting');
    return id;
  }

  private async list(query: string): Promise<QueuedRequest[]> {
    const db = await this.database();
    return db ? (await db.select(query)).map(toQueuedRequest) : [];
  }

  /** Requests in 'pending' or 'retrying', oldest first. */
  getPending(): Promise<QueuedRequest[]> {
    return this.list(SQL.pending);
  }

  getConflicts(): Promise<QueuedRequest[]> {
    return this.list(SQL.conflicts);
  }

  /** Writes given up after their retries; shown so that none is dropped silently. */
  getFailed(): Promise<QueuedRequest[]> {
    return this.list(SQL.failed);
  }

  async getStats(): Promise<QueueStats> {
    const db = await this.database();
    if (!db) return { pending: 0, failed: 0, conflicts: 0, total: 0 };
    const [row] = await db.select(SQL.stats);
    // Over an empty table the sums are null.
    return {
      pending: countOf(row?.pending, 0),
      failed: countOf(row?.failed, 0),
      conflicts: countOf(row?.conflicts, 0),
      total: countOf(row?.total, 0),
    };
  }

  /** Counts writes that left the queue; a figure only, so a failure is logged and nothing more. */
  private async tally(outcome: 'delivered' | 'dropped', count: number): Promise<void> {
    try {
      if (this.db && count > 0) await this.db.execute(SQL.tally, [tallyDay(), outcome, count]);
    } catch (error) {
      console.warn('[offline] could not count a write:', error);
    }
  }

  async getFigures(): Promise<QueueFigures> {
    const stats = await this.getStats();
    const db = await this.database();
    const [waiting] = db ? await db.select(SQL.waiting) : [];
    const [tallies] = db ? await db.select(SQL.tallies, [tallyDay()]) : [];
    const oldest = waiting?.oldest;
    return {
      waiting: stats.pending,
      oldestWaitingAt: typeof oldest === 'number' ? oldest : null,
      conflicts: stats.conflicts,
      failed: stats.failed,
      dropped: countOf(tallies?.dropped, 0),
      delivered: countOf(tallies?.delivered, 0),
      deliveredToday: countOf(tallies?.delivered_today, 0),
    };
  }

  async updateStatus(id: string, status: QueueStatus, error?: string): Promise<void> {
    const db = await this.requireDatabase();
    await db.execute(SQL.updateStatus, [status, error ?? null, id]);
  }

  async remove(id: string): Promise<void> {
    const db = await this.requireDatabase();
    await db.execute(SQL.remove, [id]);
  }

  async clear(): Promise<void> {
    const db = await this.database();
    if (db) await db.execute(SQL.clear);
  }

  /** No replay before `until` (ms since the epoch); the later of two holds stands. */
  holdReplays(until: number): void {
    this.replaysHeldUntil = Math.max(this.replaysHeldUntil, until);
  }

  /** Milliseconds until replays may run again; 0 when they may now. */
  replayDelay(now = Date.now()): number {
    return Math.max(0, this.replaysHeldUntil - now);
  }

  /**
   * The service is back after an outage: the first replay waits a moment of
   * its own, so that kiosks seeing the service at once do not all reach it
   * at once, and the replays are paced until the queue is empty.
   */
  comeBack(now = Date.now(), spreadMs = comebackSpreadMs()): void {
    this.holdReplays(now + spreadMs);
    this.pace.comeBack(now);
  }

  /**
   * Replays the pending requests one after the other, oldest first. A
   * request without a reply stops the run, so later writes stay behind it.
   */
  async processQueue(): Promise<void> {
    const db = await this.database();
    if (!db || this.isProcessing || this.replayDelay() > 0) return;
    this.isProcessing = true;
    try {
      // Each synced commit overlaps a send: the 'retrying' mark its own, the
      // deletion of a delivered write the next one. A run cut in between
      // leaves a row 'pending', or a delivered write that the next run sends
      // again under its write key, which the service applies only once.
      let booking: Promise<boolean> = Promise.resolve(true);
      let stopped = false;
      for (const [index, request] of (await this.getPending()).entries()) {
        if (index > 0 && this.pace.isPaced) await sleep(this.pace.gapMs());
        const [outcome] = await Promise.all([this.replay(request), this.updateStatus(request.id, 'retrying'), booking]);
        booking = this.record(db, request, outcome);
        if (outcome.kind !== 'delivered' && !(await booking)) {
          stopped = true;
          break;
        }
      }
      await booking;
      if (!stopped && this.pace.isPaced && (await this.getStats()).pending === 0) this.pace.drained();
    } finally {
      const delivered = this.untalliedDeliveries;
      this.untalliedDeliveries = 0;
      await this.tally('delivered', delivered);
      this.isProcessing = false;
    }
  }

  private async replay(request: QueuedRequest): Promise<ReplayOutcome> {
    try {
      await getApiClient().request({
        url: request.url,
        method: request.method,
        data: request.data,
        headers: sendableHeaders(request.headers),
        timeout: this.replayTimeoutMs,
      });
      return { kind: 'delivered' };
    } catch (error) {
      return classifyReplayFailure(error);
    }
  }

  /** Books one replay's outcome; false when the run must stop. */
  private async record(db: Database, request: QueuedRequest, outcome: ReplayOutcome): Promise<boolean> {
    switch (outcome.kind) {
      case 'delivered':
        this.pace.delivered(Date.now());
        await db.execute(SQL.remove, [request.id]);
        this.tell(request.id, 'delivered');
        return true;
      case 'unanswered':
        await db.execute(SQL.updateStatus, ['pending', null, request.id]);
        return false;
      case 'slowed':
        this.pace.slowDown(Date.now());
        this.holdReplays(Date.now() + Math.max(outcome.waitMs, this.pace.gapMs()));
        await db.execute(SQL.updateStatus, ['pending', null, request.id]);
        return false;
      case 'refused': {
        const conflict: ConflictData = { conflictReason: outcome.reason, status: outcome.status };
        await db.execute(SQL.conflict, [JSON.stringify(conflict), request.id]);
        this.tell(request.id, 'needs-person');
        return true;
      }
      case 'failed': {
        const retryCount = request.retryCount + 1;
        await db.execute(SQL.retryCount, [retryCount, request.id]);
        if (retryCount >= request.maxRetries) {
          await db.execute(SQL.updateStatus, ['failed', outcome.error, request.id]);
          this.tell(request.id, 'needs-person');
        }
        return true;
      }
    }
  }

  async resolveConflict(id: string, choice: ConflictChoice): Promise<void> {
    const db = await this.database();
    if (!db) return;
    const [row] = await db.select(SQL.byId, [id]);
    if (!row || row.status !== 'conflict') throw new Error(NOT_IN_CONFLICT_MESSAGE);
    if (choice === 'use-local') {
      await this.updateStatus(id, 'pending');
      this.tell(id, 'waiting');
      await this.processQueue();
    } else if (choice === 'use-server') {
      await this.remove(id);
      this.tell(id, 'dropped');
    } else {
      await this.updateStatus(id, 'failed', USER_CANCELLED);
    }
  }

  /** A failed write goes back into the queue with fresh retries. */
  async retryFailed(id: string): Promise<void> {
    const db = await this.requireDatabase();
    if ((await db.execute(SQL.retryFailed, [id])) === 0) throw new Error(NOT_FAILED_MESSAGE);
    this.tell(id, 'waiting');
  }

  /** A failed write is dropped for good, by a person's decision. */
  async discardFailed(id: string): Promise<void> {
    const db = await this.requireDatabase();
    if ((await db.execute(SQL.discardFailed, [id])) === 0) throw new Error(NOT_FAILED_MESSAGE);
    this.tell(id, 'dropped');
  }
}

/** The kiosk's one offline queue. */
export const offlineQueue = new OfflineQueueService();

/**
 * Stores a write that got no reply and says so with a notice: the `queued`
 * warning, or the `failed` error when it could not be stored. Never fails;
 * the answer, the stored write's id or null, tells the caller whether the
 * write is safe in the queue.
 */
export async function enqueueOffline(request: NewQueuedRequest, texts: { queued: string; failed: string }): Promise<string | null> {
  try {
    const id = await offlineQueue.enqueue(request);
    toast.warning(texts.queued);
    return id;
  } catch (error) {
    console.error('[offline] could not store the write:', error);
    toast.error(texts.failed);
    return null;
  }
}
