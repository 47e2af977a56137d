// How fast the queue may replay. A service that asks to slow down (429 or
// 503 with Retry-After) is given the time it asks for. Kiosks that see the
// service come back at the same second spread their first replays over a
// few seconds, then each feels its way to its share of what the service
// takes: a few writes a second at first, faster with every write taken,
// half as fast at every request to slow down (bench/fleet-replay.mjs
// measures a fleet of them against a rate-limited service).

export const COMEBACK_SPREAD_MS = 5000;
/** While writes wait and the service is reachable, a replay run at least this often. */
export const SYNC_INTERVAL_MS = 5000;
/** A longer Retry-After is read as this: one reply never stalls the queue for hours. */
export const LONGEST_RETRY_AFTER_MS = 10 * 60_000;

/** Writes per second after a comeback, before the service has said anything. */
export const START_RATE = 0.4;
/** Until the first request to slow down, each write taken raises the rate by this share. */
export const START_GROWTH = 0.1;
/** After one, the rate grows by this many writes per second, per second. */
export const STEADY_GROWTH = 0.04;
/** The slowest pace: one write every 10 s. */
export const LOWEST_RATE = 0.1;
/** From this rate on, the queue replays as fast as the service answers. */
export const UNPACED_RATE = 20;
/** Each wait is drawn within this share around its mean, so that kiosks do not fall into step. */
export const PACE_JITTER = 0.3;

/**
 * The wait a Retry-After value asks for (delay-seconds or an HTTP date), or
 * null when it asks for none: absent, unreadable, 0, negative or in the past.
 */
export function retryAfterMs(value: unknown, now: number): number | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  const text = value.trim();
  // Delay-seconds are digits only; anything else must be an HTTP date with a weekday or month name.
  const wait = /^\d+$/.test(text) ? Number(text) * 1000 : /[a-z]/i.test(text) ? Date.parse(text) - now : Number.NaN;
  if (!(wait > 0)) return null;
  return Math.min(wait, LONGEST_RETRY_AFTER_MS);
}

/** A random wait before the first replay after the service came back. */
export function comebackSpreadMs(random: () => number = Math.random): number {
  return Math.floor(random() * COMEBACK_SPREAD_MS);
}

/**
 * The pace of one queue's replays. Unpaced at first: a write queued while the
 * service was up is replayed at once. Paced from a comeback or a request to
 * slow down until the queue is empty.
 */
export class ReplayPace {
  /** Writes per second; null: unpaced. */
  private rate: number | null = null;
  private slowedDown = false;
  private lastDelivery = 0;

  constructor(private readonly random: () => number = Math.random) {}

  get isPaced(): boolean {
    return this.rate !== null;
  }

  /** The service is reachable again after an outage. */
  comeBack(now: number): void {
    this.rate = START_RATE;
    this.slowedDown = false;
    this.lastDelivery = now;
  }

  /** The wait before the next write; 0 when unpaced. */
  gapMs(): number {
    if (this.rate === null) return 0;
    return (1000 / this.rate) * (1 - PACE_JITTER + 2 * PACE_JITTER * this.random());
  }

  /** The service took a write. */
  delivered(now: number): void {
    if (this.rate === null) return;
    const seconds = Math.max(0, now - this.lastDelivery) / 1000;
    this.lastDelivery = now;
    this.rate = this.slowedDown ? this.rate + STEADY_GROWTH * seconds : this.rate * (1 + START_GROWTH);
    if (this.rate >= UNPACED_RATE) this.rate = null;
  }

  /** The service asked to slow down. */
  slowDown(now: number): void {
    this.rate = this.rate === null ? START_RATE : Math.max(LOWEST_RATE, this.rate / 2);
    this.slowedDown = true;
    this.lastDelivery = now;
  }

  /** Nothing is left to replay: the next write is sent at once. */
  drained(): void {
    this.rate = null;
  }
}

/**
 * Runs `sync` once replays may run (`replayDelay`), then every 5 s, and again
 * as soon as a hold that a run left behind ends. Gives back the call that
 * stops it.
 */
export function keepReplaying(replayDelay: () => number, sync: () => Promise<void>): () => void {
  let stopped = false;
  let followUp: ReturnType<typeof setTimeout> | undefined;
  const run = async () => {
    await sync();
    const held = replayDelay();
    if (stopped || held === 0) return;
    clearTimeout(followUp);
    followUp = setTimeout(() => void run(), held);
  };
  const first = setTimeout(() => void run(), replayDelay());
  const timer = setInterval(() => void run(), SYNC_INTERVAL_MS);
  return () => {
    stopped = true;
    clearTimeout(first);
    clearTimeout(followUp);
    clearInterval(timer);
  };
}
