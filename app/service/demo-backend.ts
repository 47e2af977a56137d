import type { Item, ItemType, Movement, MovementLine, PaginatedList, Renter, SearchResult } from './types';
import { isRecord } from '../lib/is-record';
import { readParam } from './query-string';
import { bookReturns, hasOutstanding, lineQuantity, type ReturnBooking } from './return-booking';

// An in-memory stand-in for the service: a small festival store that answers
// the endpoints the kiosk uses with the service's semantics. Pure: a request
// goes in, a reply (or "unhandled") comes out, so both the kiosk's "mock://"
// transport and the local HTTPS stand-in server use this same code.

export const DEMO_FESTIVAL_BASE_URL = 'mock://festival';

export type DemoRequest = {
  method?: string;
  /** Path relative to the base URL, e.g. "/kiosk/scan"; a query part is read too. */
  url: string;
  /** A name-to-value map or an ordered list of pairs. */
  params?: unknown;
  /** The parsed JSON body; anything but an object counts as an empty one. */
  body?: unknown;
  /** Request headers; only "Idempotency-Key" is read (any letter case). */
  headers?: Record<string, string>;
};

export type DemoReply = {
  status: number;
  statusText: string;
  headers: Record<string, string>;
  body: unknown;
};

export type DemoOutcome = { kind: 'reply'; reply: DemoReply } | { kind: 'unhandled'; message: string };

/** Set on the reply to a write whose key was seen before: nothing was changed. */
export const REPLAYED_HEADER = 'idempotent-replayed';

export interface DemoBackend {
  /** Restores the initial data set; every change is lost. */
  seed(): void;
  /** Re-seeds only for exactly "mock://festival". */
  reseedFor(baseUrl: string): void;
  handle(request: DemoRequest, baseUrl: string): DemoOutcome;
}

type DemoData = {
  renters: Renter[];
  itemTypes: ItemType[];
  items: Item[];
  movements: Movement[];
  nextItemId: number;
  nextMovementId: number;
  nextRenterId: number;
  /** Writes applied under an Idempotency-Key, with their first reply. */
  applied: Map<string, { fingerprint: string; reply: DemoReply }>;
};

type Body = Record<string, unknown>;

function initialData(now: Date): DemoData {
  const renters: Renter[] = [
    { id: 1, uuid: 'renter-1', name: 'Magasin Festival' },
    { id: 2, uuid: 'renter-2', name: 'Equipe Cuisine' },
    { id: 3, uuid: 'renter-3', name: 'Equipe Scene' },
  ];
  return {
    renters,
    itemTypes: [
      { id: 1, uuid: 'cat-1', name: 'Logistique' },
      { id: 2, uuid: 'cat-2', name: 'Communication' },
    ],
    items: [
      { id: 101, uuid: 'item-101', name: 'Caisse magasin', code: 'ITM-MAG-001', category: 'Logistique', quantity: 4, available_quantity: 3, is_consumable: false },
      { id: 102, uuid: 'item-102', name: 'Talkie festival', code: 'ITM-TLK-002', category: 'Communication', quantity: 12, available_quantity: 12, is_consumable: false },
      { id: 103, uuid: 'item-103', name: 'Rouleau gaffer', code: 'ITM-GAF-003', category: 'Logistique', quantity: 30, available_quantity: 30, is_consumable: true },
    ],
    movements: [
      {
        id: 5001,
        uuid: 'mov-5001',
        kind: 'rental',
        status: 'ongoing',
        note: null,
        expected_return_at: null,
        created_at: now.toISOString(),
        renter: renters[0],
        lines: [
          { item_id: 101, quantity: 1, returned_quantity: 0, lost_quantity: 0, name: 'Caisse magasin', code: 'ITM-MAG-001', is_consumable: false },
        ],
      },
    ],
    nextItemId: 104,
    nextMovementId: 5002,
    nextRenterId: 4,
    applied: new Map(),
  };
}

/** A copy as it would travel over the wire, so callers never share the data set. */
function wire<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

function reply(status: number, body: unknown, statusText = 'OK'): DemoOutcome {
  return { kind: 'reply', reply: { status, statusText, headers: {}, body: wire(body) } };
}

function listEnvelope<T>(records: T[], emptyPerPage: number): PaginatedList<T> {
  const n = records.length;
  return {
    data: records,
    current_page: 1,
    last_page: 1,
    total: n,
    from: n > 0 ? 1 : null,
    to: n > 0 ? n : null,
    per_page: n > 0 ? n : emptyPerPage,
  };
}

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

function num(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** What a movement still holds of one item, over all its lines. */
function heldOf(movement: Movement, itemId: number): number {
  return (movement.lines ?? []).filter((line) => line.item_id === itemId).reduce((sum, line) => sum + lineQuantity(line), 0);
}

function isCount(value: unknown): boolean {
  return value === undefined || value === null || (Number.isInteger(value) && (value as number) >= 0);
}

/** A 422 as a validating service gives it: a message, and the same text under the field at fault. */
export function unprocessable(field: string, message: string): DemoOutcome {
  return reply(422, { message, errors: { [field]: [message] } }, 'Unprocessable Content');
}

const COUNT_MESSAGE = 'Quantities must be whole numbers, 0 or more.';

function splitUrl(url: string, params: unknown): { path: string; params: unknown } {
  const q = url.indexOf('?');
  if (q < 0) return { path: url, params };
  const extra = [...new URLSearchParams(url.slice(q + 1))];
  const base: Array<readonly [string, string]> = Array.isArray(params)
    ? (params as Array<readonly [string, string]>)
    : isRecord(params)
      ? Object.entries(params)
          .filter(([, v]) => v !== null && v !== undefined)
          .map(([k, v]) => [k, String(v)] as const)
      : [];
  return { path: url.slice(0, q), params: [...base, ...extra] };
}

function writeKey(headers: Record<string, string> | undefined): string | undefined {
  const entry = Object.entries(headers ?? {}).find(([name]) => name.toLowerCase() === 'idempotency-key');
  return entry && entry[1] !== '' ? entry[1] : undefined;
}

export function createDemoBackend(now: () => Date = () => new Date()): DemoBackend {
  let data = initialData(now());

  const notFound = (message: string, statusText = 'OK') => reply(404, { message }, statusText);

  function listRenters(params: unknown): DemoOutcome {
    const search = text(readParam(params, 'search')).trim().toLowerCase();
    const perPageParam = readParam(params, 'per_page');
    const perPage = perPageParam === undefined ? 10 : num(perPageParam);
    // A badge's renter is looked up by its uuid as the search text.
    const matches = data.renters.filter((r) => search === '' || r.name.toLowerCase().includes(search) || r.uuid.toLowerCase() === search);
    return reply(200, listEnvelope(matches.slice(0, perPage), 10));
  }

  function createRenter(body: Body): DemoOutcome {
    const id = data.nextRenterId++;
    const renter: Renter = { id, uuid: `renter-${id}`, name: text(body.name) || 'Nouveau benevole' };
    data.renters.push(renter);
    return reply(201, { data: renter });
  }

  function listItemTypes(): DemoOutcome {
    const n = data.itemTypes.length;
    return reply(200, { data: data.itemTypes, current_page: 1, per_page: n, total: n, last_page: 1, from: 1, to: n });
  }

  function createItem(body: Body): DemoOutcome {
    const id = data.nextItemId++;
    const quantity = body.quantity === undefined || body.quantity === null || num(body.quantity) === 0 ? 1 : num(body.quantity);
    const item: Item = {
      id,
      uuid: `item-${id}`,
      name: text(body.name),
      code: text(body.code) || `ITM-MOCK-${id}`,
      category: data.itemTypes.find((t) => t.id === body.category_id)?.name ?? 'Logistique',
      quantity,
      available_quantity: quantity,
      is_consumable: typeof body.is_consumable === 'boolean' ? body.is_consumable : false,
    };
    if (body.type !== undefined) item.type = text(body.type);
    data.items.unshift(item);
    return reply(201, { data: item });
  }

  function createVariant(itemId: number, body: Body): DemoOutcome {
    const item = data.items.find((i) => i.id === itemId);
    if (!item) return notFound('Item not found');
    // Variants are answered but not stored: scans and searches never find them.
    const id = data.nextItemId++;
    const variant: Body = {
      id,
      uuid: `variant-${id}`,
      serial_number: text(body.serial_number),
      code: text(body.code) || `${item.code}-${id}`,
      is_available: true,
    };
    if (body.condition !== undefined && body.condition !== null) variant.condition = text(body.condition);
    return reply(201, { data: variant });
  }

  function updateItem(itemId: number, body: Body): DemoOutcome {
    const item = data.items.find((i) => i.id === itemId);
    if (!item) return notFound('Item not found');
    if (typeof body.code === 'string' && body.code.trim() !== '') {
      const code = body.code.trim();
      if (data.items.some((other) => other.id !== itemId && other.code === code)) {
        const message = 'The code has already been taken.';
        return reply(422, { message, errors: { code: [message] } });
      }
      item.code = code;
    }
    return reply(200, { data: item });
  }

  function updateVariant(variantId: number, body: Body): DemoOutcome {
    const code = typeof body.code === 'string' ? body.code.trim() : '';
    return reply(200, {
      data: {
        id: variantId,
        uuid: `variant-${variantId}`,
        serial_number: '',
        code: code || `MOCK-VARIANT-${variantId}`,
        is_available: true,
      },
    });
  }

  function searchItems(params: unknown): DemoOutcome {
    const raw = text(readParam(params, 'q')).trim();
    const query = raw === '*' ? '' : raw.toLowerCase();
    const results: SearchResult[] = data.items
      .filter((i) => query === '' || i.name.toLowerCase().includes(query) || i.code.toLowerCase().includes(query))
      .map((i) => ({
        type: 'item',
        id: i.id,
        item_id: i.id,
        uuid: i.uuid,
        name: i.name,
        code: i.code,
        available_quantity: i.available_quantity,
        is_consumable: i.is_consumable,
        category: i.category,
      }));
    return reply(200, { results, count: results.length });
  }

  function scan(body: Body): DemoOutcome {
    const code = text(body.code).trim().toLowerCase();
    const item = data.items.find((i) => i.code.toLowerCase() === code);
    return reply(200, { found: item !== undefined, type: 'item', item: item ?? null, variant: null, movement: null, renter: null });
  }

  function listMovements(params: unknown): DemoOutcome {
    const status = text(readParam(params, 'status'));
    const renterId = num(readParam(params, 'renter_id'));
    const matches = data.movements.filter(
      (m) => (status === '' || m.status === status) && (renterId === 0 || m.renter?.id === renterId),
    );
    return reply(200, listEnvelope(matches, 50));
  }

  function createMovement(body: Body): DemoOutcome {
    const renter =
      body.renter_id === undefined || body.renter_id === null ? undefined : data.renters.find((r) => r.id === body.renter_id);
    const lines: MovementLine[] = [];
    for (const raw of Array.isArray(body.lines) ? body.lines : []) {
      const entry: Body = isRecord(raw) ? raw : {};
      const item = data.items.find((i) => i.id === entry.item_id);
      // Lines already booked keep their availability change, as the service does.
      if (!item) return notFound(`Item ${text(entry.item_id)} not found`, 'Not Found');
      const quantity = num(entry.quantity);
      item.available_quantity = Math.max(0, item.available_quantity - quantity);
      const line: MovementLine = {
        item_id: item.id,
        quantity,
        returned_quantity: 0,
        lost_quantity: 0,
        name: item.name,
        code: item.code,
        is_consumable: item.is_consumable ?? false,
      };
      // The unit lent is kept on its line, for a data set that knows units to name it.
      if (typeof entry.item_variant_id === 'number') line.item_variant_id = entry.item_variant_id;
      lines.push(line);
    }
    const id = data.nextMovementId++;
    const movement: Movement = {
      id,
      uuid: `mov-${id}`,
      kind: text(body.kind),
      status: text(body.status) || 'ongoing',
      note: typeof body.note === 'string' ? body.note : null,
      expected_return_at: typeof body.expected_return_at === 'string' ? body.expected_return_at : null,
      created_at: now().toISOString(),
      lines,
    };
    if (renter) movement.renter = renter;
    data.movements.unshift(movement);
    return reply(201, { id, uuid: movement.uuid, kind: movement.kind, status: movement.status, created_at: movement.created_at });
  }

  const itemName = (itemId: number) => data.items.find((i) => i.id === itemId)?.name ?? `item ${itemId}`;

  /** Puts back into stock the units that `after` has returned beyond `before`, line by line. */
  function restock(before: readonly MovementLine[], after: readonly MovementLine[]): void {
    after.forEach((line, index) => {
      const back = line.returned_quantity - (before[index]?.returned_quantity ?? 0);
      const item = data.items.find((i) => i.id === line.item_id);
      if (item && back > 0) item.available_quantity += back;
    });
  }

  /** Books `bookings` on the movement, or refuses them all when one asks for more than is still out. */
  function book(movement: Movement, bookings: ReturnBooking[], field: (index: number) => string): DemoOutcome | null {
    const lines = movement.lines ?? [];
    const outcome = bookReturns(lines, bookings);
    if ('overReturn' in outcome) {
      const { index, item_id, asked, outstanding } = outcome.overReturn;
      return unprocessable(
        field(index),
        `Cannot take back ${asked} × ${itemName(item_id)}: only ${outstanding} still out on rental #${movement.id}.`,
      );
    }
    restock(lines, outcome.lines);
    movement.lines = outcome.lines;
    if (!hasOutstanding(outcome.lines)) movement.status = 'finished';
    return null;
  }

  function returnLines(key: string, body: Body): DemoOutcome {
    const movement = data.movements.find((m) => m.uuid === key);
    if (!movement) return notFound(`Movement ${key} not found`, 'Not Found');
    const entries = (Array.isArray(body.lines) ? body.lines : []).map((raw): Body => (isRecord(raw) ? raw : {}));
    const invalid = entries.findIndex((entry) => !isCount(entry.quantity) || !isCount(entry.lost_quantity));
    if (invalid >= 0) return unprocessable(`lines.${invalid}.quantity`, COUNT_MESSAGE);
    // An entry for an item the movement does not hold is skipped.
    const kept = entries.filter((entry) => (movement.lines ?? []).some((line) => line.item_id === entry.item_id));
    const bookings = kept.map((entry) => ({ item_id: num(entry.item_id), quantity: num(entry.quantity), lost_quantity: num(entry.lost_quantity) }));
    const refused = book(movement, bookings, (index) => `lines.${entries.indexOf(kept[index] ?? {})}.quantity`);
    if (refused) return refused;
    return reply(200, { id: movement.id, uuid: movement.uuid, status: movement.status });
  }

  /**
   * Each entry goes on the newest open movement that still holds that many
   * of the item. An entry no open movement can take whole refuses the whole
   * request, so a miscount never raises the stock.
   */
  function bulkReturn(body: Body): DemoOutcome {
    const entries = (Array.isArray(body.items) ? body.items : []).map((raw): Body => (isRecord(raw) ? raw : {}));
    const invalid = entries.findIndex((entry) => !isCount(entry.returned_quantity) || !isCount(entry.lost_quantity));
    if (invalid >= 0) return unprocessable(`items.${invalid}.returned_quantity`, COUNT_MESSAGE);
    const saved = wire({ movements: data.movements, items: data.items });
    const results: Body[] = [];
    for (const [index, entry] of entries.entries()) {
      const itemId = num(entry.item_id);
      const booking = { item_id: itemId, quantity: num(entry.returned_quantity), lost_quantity: num(entry.lost_quantity) };
      const holders = data.movements.filter((m) => m.status !== 'finished' && heldOf(m, itemId) > 0);
      if (holders.length === 0) {
        results.push({ item_id: entry.item_id, status: 'no_open_movement', stock_movement_id: null });
        continue;
      }
      const asked = booking.quantity + booking.lost_quantity;
      // None holds that many: the one that holds most says how many are out.
      const movement =
        holders.find((m) => heldOf(m, itemId) >= asked) ?? holders.reduce((most, m) => (heldOf(m, itemId) > heldOf(most, itemId) ? m : most));
      const refused = book(movement, [booking], () => `items.${index}.returned_quantity`);
      if (refused) {
        data.movements = saved.movements;
        data.items = saved.items;
        return refused;
      }
      results.push({
        item_id: entry.item_id,
        status: 'returned',
        stock_movement_id: movement.id,
        returned_quantity: booking.quantity,
        lost_quantity: booking.lost_quantity,
      });
    }
    return reply(200, { results, count: results.length });
  }

  function route(method: string, path: string, params: unknown, body: Body): DemoOutcome | null {
    let m: RegExpExecArray | null;
    if (method === 'get' && path === '/renters') return listRenters(params);
    if (method === 'post' && path === '/renters') return createRenter(body);
    if (method === 'get' && path === '/item-types') return listItemTypes();
    if (method === 'post' && path === '/items') return createItem(body);
    if (method === 'post' && (m = /^\/items\/(\d+)\/variants$/.exec(path))) return createVariant(Number(m[1]), body);
    if ((method === 'patch' || method === 'put') && (m = /^\/items\/(\d+)$/.exec(path))) return updateItem(Number(m[1]), body);
    if ((method === 'patch' || method === 'put') && (m = /^\/items\/(\d+)\/variants\/(\d+)$/.exec(path))) {
      return updateVariant(Number(m[2]), body);
    }
    if (method === 'get' && path === '/kiosk/search') return searchItems(params);
    if (method === 'post' && path === '/kiosk/scan') return scan(body);
    if (method === 'get' && path === '/movements') return listMovements(params);
    if (method === 'post' && path === '/kiosk/movements') return createMovement(body);
    const prefix = '/kiosk/movements/';
    const suffix = '/return-lines';
    if (method === 'post' && path.startsWith(prefix) && path.endsWith(suffix) && path.length >= prefix.length + suffix.length) {
      return returnLines(path.slice(prefix.length, path.length - suffix.length), body);
    }
    if (method === 'post' && path === '/kiosk/bulk-return') return bulkReturn(body);
    return null;
  }

  return {
    seed() {
      data = initialData(now());
    },
    reseedFor(baseUrl) {
      if (baseUrl === DEMO_FESTIVAL_BASE_URL) this.seed();
    },
    handle(request, baseUrl) {
      if (baseUrl === DEMO_FESTIVAL_BASE_URL && data.renters.length === 0) this.seed();
      const method = (request.method ?? 'get').toLowerCase();
      const { path, params } = splitUrl(request.url, request.params);
      const body = isRecord(request.body) ? request.body : {};
      const key = writeKey(request.headers);
      const fingerprint = `${method.toUpperCase()} ${path}`;
      if (key !== undefined && method !== 'get') {
        const seen = data.applied.get(key);
        if (seen && seen.fingerprint !== fingerprint) {
          return reply(422, { message: `Idempotency-Key ${key} was already used for ${seen.fingerprint}` }, 'Unprocessable Content');
        }
        if (seen) return { kind: 'reply', reply: { ...wire(seen.reply), headers: { ...seen.reply.headers, [REPLAYED_HEADER]: 'true' } } };
      }
      const outcome = route(method, path, params, body);
      // Only a write that went through is remembered: a refused one changed
      // nothing, so the same key may try again.
      if (key !== undefined && method !== 'get' && outcome?.kind === 'reply' && outcome.reply.status < 300) {
        data.applied.set(key, { fingerprint, reply: outcome.reply });
      }
      return outcome ?? { kind: 'unhandled', message: `Unhandled mock route: ${method.toUpperCase()} ${request.url}` };
    },
  };
}

/** The kiosk's own demo data set, seeded when the application loads. */
export const demoBackend: DemoBackend = createDemoBackend();
