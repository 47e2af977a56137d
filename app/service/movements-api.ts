import { getApiClient } from './api-client';
import { replyList } from './errors';
import { isRecord } from '../lib/is-record';
import { getItemSummary } from './items-api';
import { movementKey } from './kiosk-api';
import type { QueryMap } from './query-string';
import type { ItemSummary, Movement, MovementLine, OpenRental, OpenRentalItem } from './types';

export const OPEN_STATUSES = ['draft', 'ongoing', 'overdue'] as const;
/** A status list asked for without a page size is held to this many. */
const UNSIZED_PAGE_LIMIT = 100;
const PLACEHOLDER_PREFIX = 'Item #';

function nonEmpty(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function toOpenRentalItem(movement: Movement, line: MovementLine): OpenRentalItem {
  const variant = line.variant;
  const suffix = variant ? (variant.serial_number ?? variant.code) : undefined;
  const base = nonEmpty(line.item?.name) ?? nonEmpty(line.name) ?? `${PLACEHOLDER_PREFIX}${line.item_id}`;
  const name = nonEmpty(suffix) ? `${base} — ${suffix}` : base;
  const code = nonEmpty(line.item?.code) ?? nonEmpty(line.code);

  let isConsumable = line.is_consumable ?? line.item?.is_consumable;
  if (isConsumable === undefined || isConsumable === null) {
    console.warn(
      `[rentals] movement ${movement.uuid} line item_id=${line.item_id} is missing is_consumable; defaulting to false but the backend should always include it (web >= v3.6.4).`,
    );
    isConsumable = false;
  }

  const item: OpenRentalItem = {
    item_id: line.item_id,
    name,
    quantity: line.quantity,
    returned_quantity: line.returned_quantity,
    lost_quantity: line.lost_quantity,
    is_consumable: Boolean(isConsumable),
  };
  if (code !== undefined) item.code = code;
  return item;
}

/** A movement as the workflow screens show it. */
export function toOpenRental(movement: Movement): OpenRental {
  const rental: OpenRental = {
    id: movement.id,
    uuid: movement.uuid,
    status: movement.status,
    note: movement.note,
    expected_return_at: movement.expected_return_at,
    created_at: movement.created_at,
    items: (Array.isArray(movement.lines) ? movement.lines : []).filter(isRecord).map((line) => toOpenRentalItem(movement, line)),
  };
  if (movement.renter !== undefined) rental.renter = movement.renter;
  return rental;
}

function withSummary(item: OpenRentalItem, summary: ItemSummary): OpenRentalItem {
  const next: OpenRentalItem = {
    ...item,
    name: summary.name,
    is_consumable: item.is_consumable || summary.is_consumable,
  };
  const code = item.code ?? summary.code ?? undefined;
  if (code !== undefined) next.code = code;
  return next;
}

/**
 * The open movements ("draft", "ongoing", "overdue", fetched in parallel),
 * each listed once, with lines that came without a name completed from the
 * item cache.
 */
export async function loadOpenMovements(filters: QueryMap = {}): Promise<OpenRental[]> {
  const client = getApiClient();
  const lists = await Promise.all(
    OPEN_STATUSES.map((status) => client.get('/movements', { params: { status, ...filters } })),
  );

  const pageSize = typeof filters.per_page === 'number' ? filters.per_page : UNSIZED_PAGE_LIMIT;
  const seen = new Set<string>();
  const rentals: OpenRental[] = [];
  for (const reply of lists) {
    for (const movement of replyList<Movement>(reply.data, pageSize)) {
      const key = movementKey(movement);
      if (seen.has(key)) continue;
      seen.add(key);
      rentals.push(toOpenRental(movement));
    }
  }

  const unnamed = new Set<number>();
  for (const rental of rentals) {
    for (const item of rental.items) if (item.name.startsWith(PLACEHOLDER_PREFIX)) unnamed.add(item.item_id);
  }
  if (unnamed.size === 0) return rentals;

  const summaries = new Map<number, ItemSummary>();
  await Promise.all(
    [...unnamed].map(async (id) => {
      const summary = await getItemSummary(id);
      if (summary) summaries.set(id, summary);
    }),
  );
  return rentals.map((rental) => ({
    ...rental,
    items: rental.items.map((item) => {
      const summary = summaries.get(item.item_id);
      return summary ? withSummary(item, summary) : item;
    }),
  }));
}

export function loadRenterRentals(renterId: number): Promise<OpenRental[]> {
  return loadOpenMovements({ renter_id: renterId });
}

export function loadOpenRentals(): Promise<OpenRental[]> {
  return loadOpenMovements({ include: 'renter', per_page: 50 });
}

export function loadItemHolders(itemId: number): Promise<OpenRental[]> {
  return loadOpenMovements({ item_id: itemId, include: 'renter', per_page: 50 });
}
