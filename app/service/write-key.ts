// Every checkout and return carries one key, made before its first attempt:
// the online attempt, the query cache's retry, the queued copy and every
// replay send the same one, so the service applies the write at most once.

export const WRITE_KEY_HEADER = 'Idempotency-Key';

/** A fresh key for one write. */
export function newWriteKey(): string {
  return crypto.randomUUID();
}

export function writeKeyHeaders(key: string): Record<string, string> {
  return { [WRITE_KEY_HEADER]: key };
}
