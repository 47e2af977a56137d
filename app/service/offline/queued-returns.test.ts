import { describe, expect, it } from 'vitest';
import type { OpenRental } from '../types';
import type { QueuedRequest } from './offline-queue';
import { openAfterQueuedReturns, queuedReturnsOf } from './queued-returns';

function rental(uuid: string, lines: Array<[number, number, number?]>): OpenRental {
  return {
    id: Number(uuid.replace(/\D/g, '')),
    uuid,
    status: 'ongoing',
    note: null,
    expected_return_at: null,
    created_at: '2026-07-14T10:00:00Z',
    items: lines.map(([item_id, quantity, returned_quantity = 0]) => ({
      item_id,
      name: `Outil ${item_id}`,
      quantity,
      returned_quantity,
      lost_quantity: 0,
      is_consumable: false,
    })),
  };
}

function queued(url: string, lines: Array<[number, number, number?]>): QueuedRequest {
  return {
    id: url,
    url,
    method: 'POST',
    data: { lines: lines.map(([item_id, quantity, lost_quantity = 0]) => ({ item_id, quantity, lost_quantity })) },
    timestamp: 1,
    retryCount: 0,
    maxRetries: 3,
    status: 'pending',
    error: null,
  };
}

const outstanding = (rentals: OpenRental[]) =>
  rentals.map((r) => [r.uuid, r.queuedReturn ?? false, r.items.map((i) => i.quantity - i.returned_quantity - i.lost_quantity)]);

describe('returns waiting in the offline queue', () => {
  it('lower what is still out of their rental, one after the other, and mark it', () => {
    const queue = queuedReturnsOf([
      queued('/kiosk/movements/mov-1/return-lines', [[10, 1], [11, 0, 1]]),
      queued('/kiosk/movements', [[10, 3]]),
      queued('/kiosk/movements/mov-1/return-lines', [[10, 1], [11, 0]]),
      queued('/kiosk/movements/mov%202/return-lines', [[12, 1]]),
    ]);
    const rentals = [rental('mov-1', [[10, 3], [11, 2]]), rental('mov 2', [[12, 2, 1]]), rental('mov-3', [[13, 1]])];
    // mov 2 gets its last talkie back from the queue: nothing is left out, so it is not offered.
    expect(outstanding(openAfterQueuedReturns(rentals, queue))).toEqual([
      ['mov-1', true, [1, 1]],
      ['mov-3', false, [1]],
    ]);
  });

  it('leave a rental as the service says when a queued return no longer fits it', () => {
    const queue = queuedReturnsOf([queued('/kiosk/movements/mov-1/return-lines', [[10, 2]])]);
    expect(outstanding(openAfterQueuedReturns([rental('mov-1', [[10, 2, 1]])], queue))).toEqual([['mov-1', true, [1]]]);
  });

  it('keep a rental without lines, for the service to settle', () => {
    expect(openAfterQueuedReturns([rental('mov-9', [])], new Map())).toHaveLength(1);
  });
});
