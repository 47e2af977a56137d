// How fast the queue may replay. A service that asks to slow down (429 or
// 503 with Retry-After) is given the time it asks for; kiosks that see the
// service come back at the same second spread their first replays over a
// few seconds instead of reaching it all at once.

export const COMEBACK_SPREAD_MS = 5000;
/** A longer Retry-After is read as this: one reply never stalls the queue for hours. */
export const LONGEST_RETRY_AFTER_MS = 10 * 60_000;

/** The wait a Retry-After value asks for (delay-seconds or an HTTP date), or null when it says nothing usable. */
export function retryAfterMs(value: unknown, now: number): number | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  const text = value.trim();
  const wait = /^\d+$/.test(text) ? Number(text) * 1000 : Date.parse(text) - now;
  if (Number.isNaN(wait)) return null;
  return Math.min(Math.max(wait, 0), LONGEST_RETRY_AFTER_MS);
}

/** A random wait before the first replay after the service came back. */
export function comebackSpreadMs(random: () => number = Math.random): number {
  return Math.floor(random() * COMEBACK_SPREAD_MS);
}
