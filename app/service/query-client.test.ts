import { onlineManager } from '@tanstack/react-query';
import { persistQueryClientRestore, persistQueryClientSave } from '@tanstack/react-query-persist-client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createKioskQueryClient,
  createQueryPersistOptions,
  queryKeys,
  shouldPersistQuery,
  type QueryPersistOptions,
} from './query-client';
import { QUERY_CACHE_STORAGE_KEY } from '../config/storage-keys';

const DAY = 86_400_000;
let options: QueryPersistOptions;

beforeEach(() => {
  localStorage.clear();
  options = createQueryPersistOptions();
});

afterEach(() => {
  vi.useRealTimers();
  onlineManager.setOnline(true);
});

function storedCopy(): { buster: string; timestamp: number; clientState: { queries: Array<{ queryKey: unknown[] }> } } | null {
  const raw = localStorage.getItem(QUERY_CACHE_STORAGE_KEY);
  return raw === null ? null : JSON.parse(raw);
}

describe('what is persisted', () => {
  it.each<[string, unknown[], 'success' | 'error' | 'pending', boolean]>([
    ['a successful open-rentals query', queryKeys.openRentals() as unknown as unknown[], 'success', true],
    ['a successful search', queryKeys.kiosk.search('drill', 'a: b') as unknown as unknown[], 'success', true],
    ['the offline queue statistics', queryKeys.offlineQueue.stats() as unknown as unknown[], 'success', false],
    ['a failed query', ['open-rentals'], 'error', false],
    ['a pending query', ['open-rentals'], 'pending', false],
    ['an empty key', [], 'success', false],
  ])('%s: %s', (_label, queryKey, status, persisted) => {
    expect(shouldPersistQuery({ queryKey, state: { status } as never })).toBe(persisted);
  });

  it('saves only successful queries, throttled to one write per second', async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const client = createKioskQueryClient();
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    client.setQueryData(queryKeys.openRentals(), [{ id: 1 }]);
    client.setQueryData(queryKeys.offlineQueue.stats(), { pending: 2 });
    await client.fetchQuery({ queryKey: ['broken'], queryFn: () => Promise.reject(new Error('x')), retry: false }).catch(() => undefined);
    await persistQueryClientSave({ queryClient: client, ...options });
    client.setQueryData(queryKeys.rentals.bulkReturnPicker(), []);
    await persistQueryClientSave({ queryClient: client, ...options });
    expect(setItem).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1000);
    expect(setItem).toHaveBeenCalledTimes(1);
    const copy = storedCopy();
    expect(copy?.buster).toBe('v2');
    expect(copy?.timestamp).toBe(1_000_000);
    expect(copy?.clientState.queries.map((q) => q.queryKey)).toEqual([['open-rentals'], ['rentals', 'open', 'bulk-return-picker']]);
  });
});

describe('restore at start', () => {
  const copy = (extra: Record<string, unknown>) =>
    JSON.stringify({
      clientState: { mutations: [], queries: [{ queryKey: ['open-rentals'], queryHash: '["open-rentals"]', state: { data: [{ id: 7 }], dataUpdatedAt: Date.now() - 1000, status: 'success', fetchStatus: 'idle', error: null, errorUpdatedAt: 0, dataUpdateCount: 1, errorUpdateCount: 0, fetchFailureCount: 0, fetchFailureReason: null, fetchMeta: null, isInvalidated: false } }] },
      ...extra,
    });

  async function restore() {
    const client = createKioskQueryClient();
    await persistQueryClientRestore({ queryClient: client, ...options }).catch(() => undefined);
    return client;
  }

  it('restores a fresh copy of this layout', async () => {
    localStorage.setItem(QUERY_CACHE_STORAGE_KEY, copy({ buster: 'v2', timestamp: Date.now() - 1000 }));
    const client = await restore();
    expect(client.getQueryData(queryKeys.openRentals())).toEqual([{ id: 7 }]);
    expect(client.getQueryState(queryKeys.openRentals())?.isInvalidated).toBe(false);
    expect(localStorage.getItem(QUERY_CACHE_STORAGE_KEY)).not.toBeNull();
  });

  it.each([
    ['older than 24 hours', copy({ buster: 'v2', timestamp: Date.now() - DAY - 1 })],
    ['of another layout', copy({ buster: 'v1', timestamp: Date.now() })],
    ['without a timestamp', copy({ buster: 'v2' })],
    ['not JSON', '{"buster":"v2",'],
  ])('deletes a copy %s and starts empty', async (_label, raw) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    localStorage.setItem(QUERY_CACHE_STORAGE_KEY, raw);
    const client = await restore();
    expect(client.getQueryData(queryKeys.openRentals())).toBeUndefined();
    expect(localStorage.getItem(QUERY_CACHE_STORAGE_KEY)).toBeNull();
  });

  it('does nothing without a copy', async () => {
    const client = await restore();
    expect(client.getQueryCache().getAll()).toEqual([]);
  });
});

describe('retry policies', () => {
  it('retries a failed read three times after 1 s, 2 s and 4 s', async () => {
    vi.useFakeTimers({ now: 0 });
    const client = createKioskQueryClient();
    const calls: number[] = [];
    const result = client
      .fetchQuery({ queryKey: ['probe'], queryFn: () => { calls.push(Date.now()); return Promise.reject(new Error('down')); } })
      .catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls).toEqual([0, 1000, 3000, 7000]);
    expect(await result).toEqual(new Error('down'));
  });

  // A write that waited for the web view's network flag would never reach the
  // offline queue: it must fail as unreachable instead.
  it.each([true, false])('retries a failed write once after 1 s (web view online: %s)', async (online) => {
    vi.useFakeTimers({ now: 0 });
    onlineManager.setOnline(online);
    const client = createKioskQueryClient();
    const calls: number[] = [];
    const result = client
      .getMutationCache()
      .build(client, { mutationFn: () => { calls.push(Date.now()); return Promise.reject(new Error('down')); } })
      .execute(undefined)
      .catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls).toEqual([0, 1000]);
    expect(await result).toEqual(new Error('down'));
  });

  it('serves a result for 5 minutes without asking again', async () => {
    vi.useFakeTimers({ now: 0 });
    const client = createKioskQueryClient();
    const queryFn = vi.fn(() => Promise.resolve(1));
    await client.fetchQuery({ queryKey: ['fresh'], queryFn });
    await vi.advanceTimersByTimeAsync(299_999);
    await client.fetchQuery({ queryKey: ['fresh'], queryFn });
    expect(queryFn).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2);
    await client.fetchQuery({ queryKey: ['fresh'], queryFn });
    expect(queryFn).toHaveBeenCalledTimes(2);
  });
});
