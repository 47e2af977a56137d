import { QueryClient, type Query } from '@tanstack/react-query';
import { createSyncStoragePersister } from '@tanstack/query-sync-storage-persister';
import type { PersistQueryClientOptions } from '@tanstack/react-query-persist-client';
import { QUERY_CACHE_STORAGE_KEY } from '../config/storage-keys';
import { isLocalStorageAvailable, safeLocalStorage, type SyncStorage } from '../config/local-storage';

export const QUERY_STALE_TIME_MS = 300_000;
export const QUERY_GC_TIME_MS = 600_000;
export const QUERY_CACHE_BUSTER = 'v2';
export const QUERY_CACHE_MAX_AGE_MS = 86_400_000;
export const QUERY_CACHE_THROTTLE_MS = 1000;

/** Waits 1 s, 2 s, 4 s … (at most 30 s) before retry n = 0, 1, 2 … */
export function queryRetryDelay(failureCount: number): number {
  return Math.min(1000 * 2 ** failureCount, 30_000);
}

export function createKioskQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: QUERY_STALE_TIME_MS,
        gcTime: QUERY_GC_TIME_MS,
        retry: 3,
        retryDelay: queryRetryDelay,
        refetchOnWindowFocus: false,
        refetchOnReconnect: true,
        networkMode: 'online',
      },
      mutations: {
        // A write that cannot reach the service is queued offline only after
        // its second attempt has failed. It is tried whatever the web view's
        // network flag says: waiting for that flag would leave a checkout
        // hanging instead of reaching the offline queue.
        retry: 1,
        retryDelay: 1000,
        networkMode: 'always',
      },
    },
  });
}

/** The application's one query cache. */
export const queryClient = createKioskQueryClient();

// Query keys, domain first. Every screen builds its keys here.
export const queryKeys = {
  offlineQueue: {
    all: () => ['offline-queue'] as const,
    stats: () => ['offline-queue', 'stats'] as const,
    queuedReturns: () => ['offline-queue', 'queued-returns'] as const,
  },
  kiosk: {
    /** Checkout search: the synonyms text is part of the key. */
    search: (text: string, synonyms: string) => ['kiosk', 'search', text, synonyms] as const,
    /** Every item search, to run them again after a code changed. */
    searchAll: () => ['kiosk', 'search'] as const,
    /** Bulk-return search. */
    searchPlain: (text: string) => ['kiosk', 'search', text] as const,
  },
  rentals: {
    all: () => ['rentals'] as const,
    bulkReturnPicker: () => ['rentals', 'open', 'bulk-return-picker'] as const,
  },
  openRentals: () => ['open-rentals'] as const,
  kioskStatus: () => ['kiosk-status'] as const,
};

/** Live figures of the kiosk itself: never kept across runs. */
const UNPERSISTED_ROOTS: readonly unknown[] = ['offline-queue', 'kiosk-status'];

/**
 * After a write was accepted or queued, and after a queued one was delivered:
 * every list of loans and every available quantity is asked again, on
 * whichever screen shows it, so no count stands from before the write.
 */
export async function refreshStockViews(client: QueryClient): Promise<void> {
  const keys = [queryKeys.openRentals(), queryKeys.rentals.all(), queryKeys.kiosk.searchAll()];
  await Promise.all(keys.map((queryKey) => client.invalidateQueries({ queryKey })));
}

/**
 * Only successful queries are kept across runs, and never the offline queue's
 * or the kiosk's own figures, which are read live.
 */
export function shouldPersistQuery(query: Pick<Query, 'queryKey' | 'state'>): boolean {
  const key = query.queryKey;
  return Array.isArray(key) && key.length > 0 && !UNPERSISTED_ROOTS.includes(key[0]) && query.state.status === 'success';
}

export type QueryPersistOptions = Omit<PersistQueryClientOptions, 'queryClient'>;

export function createQueryPersistOptions(storage: SyncStorage = safeLocalStorage): QueryPersistOptions {
  return {
    persister: createSyncStoragePersister({
      storage,
      key: QUERY_CACHE_STORAGE_KEY,
      throttleTime: QUERY_CACHE_THROTTLE_MS,
    }),
    maxAge: QUERY_CACHE_MAX_AGE_MS,
    buster: QUERY_CACHE_BUSTER,
    dehydrateOptions: {
      shouldDehydrateQuery: shouldPersistQuery,
      shouldDehydrateMutation: () => false,
    },
  };
}

/**
 * Options for PersistQueryClientProvider, or null when local storage is not
 * available (the cache then lives in memory only).
 */
export function queryPersistOptions(): QueryPersistOptions | null {
  return isLocalStorageAvailable() ? createQueryPersistOptions() : null;
}
