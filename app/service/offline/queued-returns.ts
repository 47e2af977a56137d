import { useQuery } from '@tanstack/react-query';
import { isRecord } from '../../lib/is-record';
import { rentalKeyOfReturnPath, movementKey } from '../kiosk-api';
import { queryKeys } from '../query-client';
import { bookReturns, hasOutstanding, type ReturnBooking } from '../return-booking';
import type { OpenRental } from '../types';
import { offlineQueue, type QueuedRequest } from './offline-queue';

// Returns waiting in the offline queue count as made: a rental shows them as
// pending and what is still out already lowered by them, so nobody gives the
// same tools back twice while the service is away.

/** The lines of each queued return, by the key of its rental, oldest first. */
export type QueuedReturns = ReadonlyMap<string, ReturnBooking[][]>;

const NONE: QueuedReturns = new Map();

function bookingsOf(data: unknown): ReturnBooking[] {
  const lines = isRecord(data) && Array.isArray(data.lines) ? data.lines : [];
  return lines.filter(isRecord).map((line) => ({
    item_id: Number(line.item_id),
    quantity: Number(line.quantity) || 0,
    lost_quantity: Number(line.lost_quantity) || 0,
  }));
}

export function queuedReturnsOf(requests: readonly QueuedRequest[]): QueuedReturns {
  const byRental = new Map<string, ReturnBooking[][]>();
  for (const request of requests) {
    const key = rentalKeyOfReturnPath(request.url);
    if (key === null) continue;
    byRental.set(key, [...(byRental.get(key) ?? []), bookingsOf(request.data)]);
  }
  return byRental;
}

/** The returns waiting in the queue (pending or being replayed); none when the queue cannot be read. */
export async function loadQueuedReturns(): Promise<QueuedReturns> {
  try {
    return queuedReturnsOf(await offlineQueue.getPending());
  } catch (error) {
    console.error('[offline] could not read the queued returns:', error);
    return NONE;
  }
}

function withQueued(rental: OpenRental, returns: readonly ReturnBooking[][]): OpenRental {
  let items = rental.items;
  for (const bookings of returns) {
    const outcome = bookReturns(items, bookings);
    // Counts the service changed since: what it says stands.
    if ('lines' in outcome) items = outcome.lines;
  }
  return { ...rental, items, queuedReturn: true };
}

/**
 * The rentals with their queued returns counted in, less those with nothing
 * left out: a rental with no lines at all stays, for the service to settle.
 */
export function openAfterQueuedReturns(rentals: readonly OpenRental[], queued: QueuedReturns): OpenRental[] {
  return rentals
    .map((rental) => {
      const returns = queued.get(movementKey(rental));
      return returns ? withQueued(rental, returns) : rental;
    })
    .filter((rental) => rental.items.length === 0 || hasOutstanding(rental.items));
}

/** The queued returns, read again whenever the queue changes (the shell tells the cache). */
export function useQueuedReturns(): QueuedReturns {
  const query = useQuery({
    queryKey: queryKeys.offlineQueue.queuedReturns(),
    queryFn: loadQueuedReturns,
    // The queue is the kiosk's own database, not the network.
    networkMode: 'always',
    staleTime: Infinity,
  });
  return query.data ?? NONE;
}
