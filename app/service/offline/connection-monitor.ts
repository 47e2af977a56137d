import { useQuery } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useAppStore } from '../../config/app-store';
import { useConfigStore } from '../../config/config-store';
import { t } from '../../i18n/i18n';
import { toast } from '../../ui/toast';
import { testConnection } from '../connection-test';
import { queryKeys } from '../query-client';
import { noteProbe } from '../service-contact';
import { offlineQueue, type QueueStats } from './offline-queue';
import { keepReplaying } from './replay-pacing';

// The link to the service and the offline queue, for the whole life of the
// shell: a probe every 30 s, the queue's figures every 5 s, and replays while
// the service is reachable and writes wait (every 5 s, paced by the queue).

export const PROBE_INTERVAL_MS = 30_000;
export const STATS_INTERVAL_MS = 5000;

export type ConnectionStatus = 'online' | 'pending' | 'offline';

export type ConnectionMonitor = {
  connectionStatus: ConnectionStatus;
  pendingCount: number;
  conflictCount: number;
  /** Writes given up after their retries: never delivered, so always shown. */
  failedCount: number;
  isSyncingQueue: boolean;
  canSyncNow: boolean;
  handleSyncNow: () => Promise<void>;
};

export function connectionStatusOf(isOnline: boolean, pendingCount: number): ConnectionStatus {
  if (!isOnline) return 'offline';
  return pendingCount > 0 ? 'pending' : 'online';
}

/** Probes now and every 30 s while the kiosk is configured; true once a probe has answered. */
function useProbe(isConfigured: boolean): boolean {
  const [answered, setAnswered] = useState(false);
  useEffect(() => {
    if (!isConfigured) return;
    let stopped = false;
    const probe = async () => {
      const { reachable } = await testConnection();
      noteProbe(reachable);
      if (stopped) return;
      useAppStore.getState().setIsOnline(reachable);
      setAnswered(true);
    };
    void probe();
    const timer = setInterval(() => void probe(), PROBE_INTERVAL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [isConfigured]);
  return answered;
}

function useQueueStats() {
  return useQuery<QueueStats>({
    queryKey: queryKeys.offlineQueue.stats(),
    queryFn: () => offlineQueue.getStats(),
    refetchInterval: STATS_INTERVAL_MS,
    // The figures come from the kiosk's own database, not the network.
    networkMode: 'always',
  });
}

export function useConnectionMonitor(): ConnectionMonitor {
  const isConfigured = useConfigStore((s) => s.isConfigured);
  const isOnline = useAppStore((s) => s.isOnline);
  const stats = useQueueStats();
  const [isSyncingQueue, setIsSyncingQueue] = useState(false);

  // A configured kiosk counts the service as there only once a probe has
  // found it: until then it neither says online nor offers to sync.
  const probed = useProbe(isConfigured);
  const reachable = isOnline && (probed || !isConfigured);
  const reachableRef = useRef(reachable);
  reachableRef.current = reachable;

  const pendingCount = stats.data?.pending ?? 0;
  const conflictCount = stats.data?.conflicts ?? 0;
  const failedCount = stats.data?.failed ?? 0;

  const refetchStats = stats.refetch;
  const syncQueue = useCallback(
    async (manual: boolean) => {
      // Read at call time: a timer or event may fire before the next render.
      if (!useConfigStore.getState().isConfigured || !useAppStore.getState().isOnline || !reachableRef.current) {
        if (manual) toast.error(t('connection.syncUnavailable'));
        return;
      }
      setIsSyncingQueue(true);
      try {
        await offlineQueue.processQueue();
        const { data } = await refetchStats();
        const pending = data?.pending ?? 0;
        if (manual && pending > 0) toast.warning(t('connection.syncPartial', { count: pending }));
        else if (manual) toast.success(t('connection.syncSuccess'));
      } catch (error) {
        console.error('Failed to process offline queue:', error);
        if (manual) toast.error(t('connection.syncFailed'));
      } finally {
        setIsSyncingQueue(false);
      }
    },
    [refetchStats],
  );

  // Timers and listeners always call the latest sync.
  const syncRef = useRef(syncQueue);
  syncRef.current = syncQueue;

  // Back from an outage (or just started): the queue spreads and paces its
  // replays. Declared before the sync timer, which reads the hold.
  const wasReachable = useRef(false);
  useEffect(() => {
    if (reachable && !wasReachable.current) offlineQueue.comeBack();
    wasReachable.current = reachable;
  }, [reachable]);

  useEffect(() => {
    if (!isConfigured || !reachable || pendingCount === 0) return;
    return keepReplaying(
      () => offlineQueue.replayDelay(),
      () => syncRef.current(false),
    );
  }, [isConfigured, reachable, pendingCount]);

  useEffect(() => {
    const onOnline = () => void syncRef.current(false);
    window.addEventListener('online', onOnline);
    return () => window.removeEventListener('online', onOnline);
  }, []);

  return {
    connectionStatus: connectionStatusOf(reachable, pendingCount),
    pendingCount,
    conflictCount,
    failedCount,
    isSyncingQueue,
    canSyncNow: reachable && pendingCount > 0,
    handleSyncNow: useCallback(() => syncQueue(true), [syncQueue]),
  };
}
