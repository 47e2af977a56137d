import { useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { offlineQueue, type QueueChange } from '../service/offline/offline-queue';
import { queryKeys, refreshStockViews } from '../service/query-client';
import { useActivityStore, type QueueMark } from '../workflows/rentals/activity-store';

const ACTIVITY_MARK: Record<QueueChange['to'], QueueMark | 'delivered'> = {
  waiting: 'waiting',
  delivered: 'delivered',
  'needs-person': 'conflict',
  dropped: 'dropped',
};

/**
 * For the whole run, whatever screen is shown: each change of a queued write
 * moves the mark of its activity entry and is read again by the queue's
 * figures and the rentals that count its return. A delivered write changed
 * stock: every count of it is asked again, and its return stops counting
 * only once the open rentals hold it, so they never show it undone.
 */
export function useQueuedWorkFollowing(): void {
  const queryClient = useQueryClient();
  useEffect(
    () =>
      offlineQueue.watch(({ id, to }) => {
        useActivityStore.getState().markQueued(id, ACTIVITY_MARK[to]);
        const refreshed = to === 'delivered' ? refreshStockViews(queryClient) : Promise.resolve();
        void refreshed.finally(() => queryClient.invalidateQueries({ queryKey: queryKeys.offlineQueue.all() }));
      }),
    [queryClient],
  );
}
