import { getApiClient } from './api-client';
import { replyList, replyRecord } from './errors';
import type { Item, ItemSummary, ItemType, ItemVariant } from './types';

const ITEM_TYPES_PAGE = 100;

export async function listItemTypes(): Promise<ItemType[]> {
  const reply = await getApiClient().get('/item-types', { params: { per_page: ITEM_TYPES_PAGE } });
  return replyList<ItemType>(reply.data, ITEM_TYPES_PAGE);
}

export type CreateItemInput = {
  name: string;
  code?: string;
  quantity: number;
  category_id?: number | null;
  is_consumable: boolean;
};

/** POST /items; an empty code and a missing category are left out, not sent as null. */
export async function createItem(input: CreateItemInput): Promise<Item> {
  const body: Record<string, unknown> = { name: input.name };
  if (input.code) body.code = input.code;
  body.quantity = input.quantity;
  if (input.category_id !== undefined && input.category_id !== null) body.category_id = input.category_id;
  body.is_consumable = input.is_consumable;
  const reply = await getApiClient().post('/items', body);
  return replyRecord<Item>(reply.data);
}

export type CreateVariantInput = { serial_number: string; code?: string; condition?: string };

export async function createVariant(itemId: number, input: CreateVariantInput): Promise<ItemVariant> {
  const body: Record<string, unknown> = { serial_number: input.serial_number };
  if (input.code) body.code = input.code;
  if (input.condition) body.condition = input.condition;
  const reply = await getApiClient().post(`/items/${itemId}/variants`, body);
  return replyRecord<ItemVariant>(reply.data);
}

// Item summaries complete movement lines that came without a name. Kept for
// the whole run; one request per item at a time.
const summaries = new Map<number, ItemSummary>();
const inFlight = new Map<number, Promise<ItemSummary | null>>();

export async function updateItemCode(itemId: number, code: string): Promise<Item> {
  const reply = await getApiClient().patch(`/items/${itemId}`, { code });
  summaries.delete(itemId);
  return replyRecord<Item>(reply.data);
}

export async function updateVariantCode(itemId: number, variantId: number, code: string): Promise<ItemVariant> {
  const reply = await getApiClient().patch(`/items/${itemId}/variants/${variantId}`, { code });
  return replyRecord<ItemVariant>(reply.data);
}

async function fetchSummary(itemId: number): Promise<ItemSummary | null> {
  try {
    const reply = await getApiClient().get(`/items/${itemId}`);
    const item = replyRecord<Partial<Item>>(reply.data);
    const summary: ItemSummary = {
      id: typeof item.id === 'number' ? item.id : itemId,
      name: typeof item.name === 'string' ? item.name : `Item #${itemId}`,
      code: typeof item.code === 'string' ? item.code : null,
      is_consumable: Boolean(item.is_consumable),
    };
    summaries.set(itemId, summary);
    return summary;
  } catch {
    // One item that cannot be fetched must never break a rentals list.
    return null;
  }
}

/** GET /items/{id} through the item cache; null when it cannot be had. */
export function getItemSummary(itemId: number): Promise<ItemSummary | null> {
  const cached = summaries.get(itemId);
  if (cached) return Promise.resolve(cached);
  let pending = inFlight.get(itemId);
  if (!pending) {
    pending = fetchSummary(itemId).finally(() => inFlight.delete(itemId));
    inFlight.set(itemId, pending);
  }
  return pending;
}

/** Empties the item cache (a new configuration, or a test). */
export function clearItemCache(): void {
  summaries.clear();
  inFlight.clear();
}
