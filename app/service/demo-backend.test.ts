import { isAxiosError } from 'axios';
import { beforeEach, describe, expect, it } from 'vitest';
import { createDemoBackend, demoBackend, REPLAYED_HEADER, type DemoBackend, type DemoOutcome, type DemoReply } from './demo-backend';
import { createMovement } from './kiosk-api';
import { getApiClient, resetApiClient, setConfigSource } from './api-client';
import { describeError, isNetworkError } from './errors';
import type { Item, Movement, PaginatedList, Renter } from './types';

const NOW = new Date('2026-07-14T10:00:00.000Z');
let backend: DemoBackend;

function send(method: string, url: string, body?: unknown, params?: unknown, headers?: Record<string, string>): DemoReply {
  const outcome: DemoOutcome = backend.handle({ method, url, body, params, headers }, 'mock://demo');
  if (outcome.kind !== 'reply') throw new Error(outcome.message);
  return outcome.reply;
}
const body = <T>(reply: DemoReply) => reply.body as T;
const items = () => body<{ results: Array<Item & { item_id: number }> }>(send('get', '/kiosk/search', undefined, { q: '*' })).results;
const item = (id: number) => items().find((i) => i.id === id);
const movements = (params: unknown = {}) => body<PaginatedList<Movement>>(send('get', '/movements', undefined, params)).data;

beforeEach(() => {
  backend = createDemoBackend(() => NOW);
});

describe('seed', () => {
  it('holds the festival store', () => {
    expect(body<PaginatedList<Renter>>(send('get', '/renters')).data.map((r) => r.name)).toEqual([
      'Magasin Festival', 'Equipe Cuisine', 'Equipe Scene',
    ]);
    expect(items().map((i) => [i.id, i.code, i.available_quantity, i.is_consumable])).toEqual([
      [101, 'ITM-MAG-001', 3, false], [102, 'ITM-TLK-002', 12, false], [103, 'ITM-GAF-003', 30, true],
    ]);
    expect(movements()).toEqual([
      {
        id: 5001, uuid: 'mov-5001', kind: 'rental', status: 'ongoing', note: null, expected_return_at: null,
        created_at: NOW.toISOString(), renter: { id: 1, uuid: 'renter-1', name: 'Magasin Festival' },
        lines: [{ item_id: 101, quantity: 1, returned_quantity: 0, lost_quantity: 0, name: 'Caisse magasin', code: 'ITM-MAG-001', is_consumable: false }],
      },
    ]);
    expect(send('get', '/item-types').body).toEqual({
      data: [{ id: 1, uuid: 'cat-1', name: 'Logistique' }, { id: 2, uuid: 'cat-2', name: 'Communication' }],
      current_page: 1, per_page: 2, total: 2, last_page: 1, from: 1, to: 2,
    });
  });

  it('answers copies, so a caller cannot change the data set', () => {
    (body<PaginatedList<Renter>>(send('get', '/renters')).data[0] as Renter).name = 'changed';
    expect(body<PaginatedList<Renter>>(send('get', '/renters')).data[0].name).toBe('Magasin Festival');
  });
});

describe('renters', () => {
  it.each<[string, unknown, string[], Partial<PaginatedList<Renter>>]>([
    ['all', {}, ['Magasin Festival', 'Equipe Cuisine', 'Equipe Scene'], { total: 3, per_page: 3, from: 1, to: 3 }],
    ['a search, trimmed and case-blind', { search: '  EQUIPE ' }, ['Equipe Cuisine', 'Equipe Scene'], { total: 2 }],
    ['the first per_page only', [['search', ''], ['per_page', '1']], ['Magasin Festival'], { per_page: 1 }],
    ['the one whose uuid is the search text, case-blind', { search: 'Renter-2' }, ['Equipe Cuisine'], { total: 1 }],
    ['no match', { search: 'zz' }, [], { total: 0, per_page: 10, from: null, to: null, current_page: 1, last_page: 1 }],
  ])('lists %s', (_label, params, names, envelope) => {
    const list = body<PaginatedList<Renter>>(send('get', '/renters', undefined, params));
    expect(list.data.map((r) => r.name)).toEqual(names);
    expect(list).toMatchObject(envelope);
  });

  it('creates a renter at the end, named by default when no name is given', () => {
    expect(send('post', '/renters', {})).toMatchObject({ status: 201, statusText: 'OK', body: { data: { id: 4, uuid: 'renter-4', name: 'Nouveau benevole' } } });
    expect(send('post', '/renters', { name: 'Paul' }).body).toEqual({ data: { id: 5, uuid: 'renter-5', name: 'Paul' } });
    expect(body<PaginatedList<Renter>>(send('get', '/renters')).data.at(-1)?.name).toBe('Paul');
  });
});

describe('items and variants', () => {
  it('creates an item at the front with the defaults', () => {
    const created = send('post', '/items', { name: 'Perceuse', quantity: 0 });
    expect(created).toMatchObject({ status: 201, body: { data: { id: 104, uuid: 'item-104', code: 'ITM-MOCK-104', category: 'Logistique', quantity: 1, available_quantity: 1, is_consumable: false } } });
    send('post', '/items', { name: 'Radio', code: 'RAD-1', quantity: 5, category_id: 2, is_consumable: true });
    expect(items().slice(0, 2).map((i) => [i.name, i.code, i.category, i.available_quantity, i.is_consumable])).toEqual([
      ['Radio', 'RAD-1', 'Communication', 5, true], ['Perceuse', 'ITM-MOCK-104', 'Logistique', 1, false],
    ]);
  });

  it('answers variants from the item counter without storing them', () => {
    expect(send('post', '/items/999/variants', { serial_number: 'SN' })).toMatchObject({ status: 404, statusText: 'OK', body: { message: 'Item not found' } });
    expect(send('post', '/items/102/variants', { serial_number: 'SN-1', condition: 'neuf' }).body).toEqual({
      data: { id: 104, uuid: 'variant-104', serial_number: 'SN-1', code: 'ITM-TLK-002-104', is_available: true, condition: 'neuf' },
    });
    expect(send('post', '/items/102/variants', { code: 'V-2' }).body).toEqual({
      data: { id: 105, uuid: 'variant-105', serial_number: '', code: 'V-2', is_available: true },
    });
    expect(send('post', '/items', { name: 'x' }).body).toMatchObject({ data: { id: 106 } });
    expect(send('post', '/kiosk/scan', { code: 'V-2' }).body).toMatchObject({ found: false });
  });

  it.each<[string, string, unknown, number, unknown]>([
    ['a code taken by another item', 'patch', { code: 'ITM-MAG-001' }, 422, { message: 'The code has already been taken.', errors: { code: ['The code has already been taken.'] } }],
    ['a new code with blanks around it', 'put', { code: '  TLK-NEW ' }, 200, { data: expect.objectContaining({ id: 102, code: 'TLK-NEW' }) }],
    ['its own code again', 'patch', { code: 'ITM-TLK-002' }, 200, { data: expect.objectContaining({ code: 'ITM-TLK-002' }) }],
    ['a blank code', 'patch', { code: '  ' }, 200, { data: expect.objectContaining({ code: 'ITM-TLK-002' }) }],
  ])('answers %s', (_label, method, request, status, answer) => {
    const reply = send(method, '/items/102', request);
    expect(reply.status).toBe(status);
    expect(reply.body).toEqual(answer);
  });

  it('refuses a code change of a missing item', () => {
    expect(send('patch', '/items/999', { code: 'x' })).toMatchObject({ status: 404, body: { message: 'Item not found' } });
  });

  it('compares codes with their letter case', () => {
    expect(send('patch', '/items/102', { code: 'itm-mag-001' }).status).toBe(200);
  });

  it('answers variant code changes without checking anything', () => {
    expect(send('patch', '/items/1/variants/77', { code: ' V ' }).body).toEqual({ data: { id: 77, uuid: 'variant-77', serial_number: '', code: 'V', is_available: true } });
    expect(send('put', '/items/1/variants/78', {}).body).toMatchObject({ data: { code: 'MOCK-VARIANT-78' } });
  });
});

describe('scan and search', () => {
  it.each([
    ['itm-tlk-002', 'Talkie festival'],
    ['  ITM-GAF-003\n', 'Rouleau gaffer'],
  ])('finds %j whatever its case', (code, name) => {
    expect(send('post', '/kiosk/scan', { code }).body).toEqual({
      found: true, type: 'item', item: expect.objectContaining({ name }), variant: null, movement: null, renter: null,
    });
  });

  it('reports an unknown code', () => {
    expect(send('post', '/kiosk/scan', { code: 'nope' }).body).toEqual({ found: false, type: 'item', item: null, variant: null, movement: null, renter: null });
  });

  it.each<[string, unknown, number[]]>([
    ['everything for "*"', { q: '*' }, [101, 102, 103]],
    ['everything for an empty text', { q: ' ' }, [101, 102, 103]],
    ['names', { q: 'TALKIE' }, [102]],
    ['codes', { q: 'gaf' }, [103]],
    ['without applying the limit', [['q', 'itm'], ['limit', '1']], [101, 102, 103]],
  ])('searches %s', (_label, params, ids) => {
    const reply = body<{ results: Array<{ id: number; item_id: number; type: string }>; count: number }>(send('get', '/kiosk/search', undefined, params));
    expect(reply.results.map((r) => r.id)).toEqual(ids);
    expect(reply.count).toBe(ids.length);
    expect(reply.results.every((r) => r.type === 'item' && r.item_id === r.id)).toBe(true);
  });
});

describe('movements', () => {
  it('lends: availability drops, the new movement comes first', () => {
    const created = send('post', '/kiosk/movements', { kind: 'rental', renter_id: 2, lines: [{ item_id: 101, quantity: 2 }], status: 'draft' });
    expect(created).toMatchObject({ status: 201, body: { id: 5002, uuid: 'mov-5002', kind: 'rental', status: 'draft', created_at: NOW.toISOString() } });
    expect(item(101)?.available_quantity).toBe(1);
    expect(movements().map((m) => m.uuid)).toEqual(['mov-5002', 'mov-5001']);
    expect(movements()[0].renter?.name).toBe('Equipe Cuisine');
  });

  it('never lowers availability below 0, and defaults the status to ongoing', () => {
    send('post', '/kiosk/movements', { kind: 'sale', renter_id: null, lines: [{ item_id: 101, quantity: 9 }] });
    expect(item(101)?.available_quantity).toBe(0);
    expect(movements()[0]).toMatchObject({ status: 'ongoing', kind: 'sale' });
    expect(movements()[0]).not.toHaveProperty('renter');
  });

  it('fails on a missing item, keeping what earlier lines took', () => {
    const reply = send('post', '/kiosk/movements', { kind: 'rental', renter_id: 1, lines: [{ item_id: 102, quantity: 2 }, { item_id: 999, quantity: 1 }] });
    expect(reply).toMatchObject({ status: 404, statusText: 'Not Found', body: { message: 'Item 999 not found' } });
    expect(item(102)?.available_quantity).toBe(10);
    expect(movements()).toHaveLength(1);
  });

  it.each<[string, unknown, number]>([
    ['by status', { status: 'ongoing' }, 1],
    ['by another status', { status: 'draft' }, 0],
    ['by renter', { renter_id: '1' }, 1],
    ['by another renter', { renter_id: 2 }, 0],
    ['ignoring renter 0 and other filters', { renter_id: 0, item_id: 999, include: 'renter', per_page: 1 }, 1],
  ])('filters %s', (_label, params, count) => {
    const list = body<PaginatedList<Movement>>(send('get', '/movements', undefined, params));
    expect(list.data).toHaveLength(count);
    if (count === 0) expect(list).toMatchObject({ per_page: 50, from: null, to: null, total: 0 });
  });

  it.each<[string, unknown, string, number]>([
    ['returning the unit', { item_id: 101, quantity: 1 }, 'finished', 4],
    ['declaring it lost', { item_id: 101, quantity: 0, lost_quantity: 1 }, 'finished', 3],
    ['returning nothing', { item_id: 101, quantity: 0 }, 'ongoing', 3],
    ['a line for another item', { item_id: 102, quantity: 1 }, 'ongoing', 3],
  ])('books a return %s', (_label, line, status, available) => {
    const reply = send('post', '/kiosk/movements/mov-5001/return-lines', { lines: [line] });
    expect(reply).toMatchObject({ status: 200, body: { id: 5001, uuid: 'mov-5001', status } });
    expect(item(101)?.available_quantity).toBe(available);
  });

  it('books a second return on what the first left out, and then finishes the movement', () => {
    send('post', '/kiosk/movements', { kind: 'rental', renter_id: 2, lines: [{ item_id: 101, quantity: 2 }, { item_id: 102, quantity: 3 }] });
    const first = { lines: [{ item_id: 101, quantity: 1, lost_quantity: 1 }, { item_id: 102, quantity: 2, lost_quantity: 0 }] };
    expect(send('post', '/kiosk/movements/mov-5002/return-lines', first).body).toMatchObject({ status: 'ongoing' });
    const second = { lines: [{ item_id: 101, quantity: 0, lost_quantity: 0 }, { item_id: 102, quantity: 1, lost_quantity: 0 }] };
    expect(send('post', '/kiosk/movements/mov-5002/return-lines', second).body).toMatchObject({ status: 'finished' });
    // 4 caisses, one lost and one still on rental 5001; 12 talkies, all back.
    expect([item(101)?.available_quantity, item(102)?.available_quantity]).toEqual([2, 12]);
  });

  it.each<[string, unknown[], string]>([
    ['more returned than lent', [{ item_id: 101, quantity: 2 }], 'Cannot take back 2 × Caisse magasin: only 1 still out on rental #5001.'],
    ['returned and lost beyond the rest', [{ item_id: 101, quantity: 1, lost_quantity: 1 }], 'Cannot take back 2 × Caisse magasin: only 1 still out on rental #5001.'],
    ['a negative count', [{ item_id: 101, quantity: -1 }], 'Quantities must be whole numbers, 0 or more.'],
    ['a fraction', [{ item_id: 101, quantity: 0.5 }], 'Quantities must be whole numbers, 0 or more.'],
  ])('refuses %s with 422 and changes nothing', (_label, lines, message) => {
    const reply = send('post', '/kiosk/movements/mov-5001/return-lines', { lines });
    expect(reply).toMatchObject({ status: 422, body: { message, errors: { 'lines.0.quantity': [message] } } });
    expect([movements()[0]?.status, movements()[0]?.lines?.[0]?.returned_quantity, item(101)?.available_quantity]).toEqual(['ongoing', 0, 3]);
  });

  it('names the entry at fault by its place in the request', () => {
    const reply = send('post', '/kiosk/movements/mov-5001/return-lines', { lines: [{ item_id: 999, quantity: 1 }, { item_id: 101, quantity: 2 }] });
    expect(reply.body).toMatchObject({ errors: { 'lines.1.quantity': [expect.stringContaining('Cannot take back 2')] } });
  });

  it('refuses a return on a finished movement', () => {
    send('post', '/kiosk/movements/mov-5001/return-lines', { lines: [{ item_id: 101, quantity: 1 }] });
    expect(send('post', '/kiosk/movements/mov-5001/return-lines', { lines: [{ item_id: 101, quantity: 1 }] }).status).toBe(422);
    expect(item(101)?.available_quantity).toBe(4);
  });

  it('refuses a return on an unknown movement', () => {
    expect(send('post', '/kiosk/movements/mov-9/return-lines', { lines: [] })).toMatchObject({
      status: 404, statusText: 'Not Found', body: { message: 'Movement mov-9 not found' },
    });
  });
});

describe('bulk return', () => {
  it('books each item on the newest open movement that holds it', () => {
    send('post', '/kiosk/movements', { kind: 'rental', renter_id: 3, lines: [{ item_id: 101, quantity: 1 }] });
    const reply = send('post', '/kiosk/bulk-return', {
      items: [{ item_id: 101, returned_quantity: 1, stock_movement_id: 5001 }, { item_id: 102, returned_quantity: 1 }],
    });
    expect(reply.body).toEqual({
      results: [
        { item_id: 101, status: 'returned', stock_movement_id: 5002, returned_quantity: 1, lost_quantity: 0 },
        { item_id: 102, status: 'no_open_movement', stock_movement_id: null },
      ],
      count: 2,
    });
    expect(movements().map((m) => [m.uuid, m.status])).toEqual([['mov-5002', 'finished'], ['mov-5001', 'ongoing']]);
    expect(item(101)?.available_quantity).toBe(3);
  });

  it('books an entry only on a rental that still holds that many, and refuses what none holds whole', () => {
    send('post', '/kiosk/movements', { kind: 'rental', renter_id: 2, lines: [{ item_id: 102, quantity: 3 }] });
    send('post', '/kiosk/movements', { kind: 'rental', renter_id: 3, lines: [{ item_id: 102, quantity: 1 }] });
    // The newest rental (5003) holds one talkie: two go on 5002.
    expect(body<{ results: unknown[] }>(send('post', '/kiosk/bulk-return', { items: [{ item_id: 102, returned_quantity: 2 }] })).results).toEqual([
      { item_id: 102, status: 'returned', stock_movement_id: 5002, returned_quantity: 2, lost_quantity: 0 },
    ]);
    // Now each holds one: two talkies together are more than any rental holds, and a good entry beside them is not booked either.
    const refused = send('post', '/kiosk/bulk-return', { items: [{ item_id: 101, returned_quantity: 1 }, { item_id: 102, returned_quantity: 2 }] });
    const message = 'Cannot take back 2 × Talkie festival: only 1 still out on rental #5003.';
    expect(refused).toMatchObject({ status: 422, body: { message, errors: { 'items.1.returned_quantity': [message] } } });
    expect([item(101)?.available_quantity, item(102)?.available_quantity]).toEqual([3, 10]);
    expect(movements().map((m) => [m.id, m.status, m.lines?.[0]?.returned_quantity])).toEqual([
      [5003, 'ongoing', 0],
      [5002, 'ongoing', 2],
      [5001, 'ongoing', 0],
    ]);
  });

  it('skips finished movements', () => {
    send('post', '/kiosk/movements/mov-5001/return-lines', { lines: [{ item_id: 101, quantity: 1 }] });
    expect(body<{ results: Array<{ status: string }> }>(send('post', '/kiosk/bulk-return', { items: [{ item_id: 101, returned_quantity: 1 }] })).results[0].status).toBe(
      'no_open_movement',
    );
  });
});

describe('unknown routes', () => {
  it.each([
    ['get', '/kiosk/renter-tags', 'Unhandled mock route: GET /kiosk/renter-tags'],
    ['get', '/items/101', 'Unhandled mock route: GET /items/101'],
    ['delete', '/renters', 'Unhandled mock route: DELETE /renters'],
  ])('%s %s is not handled', (method, url, message) => {
    expect(backend.handle({ method, url }, 'mock://demo')).toEqual({ kind: 'unhandled', message });
  });
});

describe('through the API client', () => {
  beforeEach(() => {
    setConfigSource(() => ({ apiBaseUrl: 'mock://festival', apiToken: '' }));
  });

  it('delivers an unknown route as a transport failure', async () => {
    const error = await getApiClient().get('/kiosk/renter-tags').catch((e: unknown) => e);
    expect(isNetworkError(error)).toBe(true);
    expect((error as Error).message).toBe('Unhandled mock route: GET /kiosk/renter-tags');
  });

  it('delivers an error status as a reply failure', async () => {
    const error = await getApiClient().patch('/items/999', { code: 'x' }).catch((e: unknown) => e);
    expect(isAxiosError(error) && error.response?.status).toBe(404);
    expect(describeError(error)).toBe('Item not found');
  });

  it('re-seeds "mock://festival" when the client is reset', async () => {
    await getApiClient().post('/kiosk/movements', { kind: 'rental', renter_id: 1, lines: [{ item_id: 102, quantity: 1 }], status: 'ongoing' });
    expect((await getApiClient().get('/movements')).data).toMatchObject({ total: 2 });
    resetApiClient();
    expect((await getApiClient().get('/movements')).data).toMatchObject({ total: 1 });
  });

  it('keeps the data set under another "mock://" base URL', async () => {
    setConfigSource(() => ({ apiBaseUrl: 'mock://other', apiToken: '' }));
    await getApiClient().post('/renters', { name: 'Kept' });
    resetApiClient();
    const names = ((await getApiClient().get('/renters')).data as PaginatedList<Renter>).data.map((r) => r.name);
    expect(names).toContain('Kept');
    demoBackend.seed();
  });
});

describe('writes under an Idempotency-Key', () => {
  const checkout = { kind: 'rental', renter_id: 2, lines: [{ item_id: 102, quantity: 2 }], status: 'ongoing' };
  const returned = { lines: [{ item_id: 101, quantity: 1, lost_quantity: 0 }] };

  it.each([
    ['a checkout', 'post', '/kiosk/movements', checkout, () => [movements().length, item(102)?.available_quantity], [2, 10]],
    ['a return', 'post', '/kiosk/movements/mov-5001/return-lines', returned, () => [movements({ status: 'finished' }).length, item(101)?.available_quantity], [1, 4]],
  ] as const)('apply %s once and answer a repeat with the first reply', (_name, method, url, request, state, after) => {
    const first = send(method, url, request, undefined, { 'Idempotency-Key': 'k-1' });
    const again = send(method, url, request, undefined, { 'idempotency-key': 'k-1' });
    expect(again.body).toEqual(first.body);
    expect(again.status).toBe(first.status);
    expect(first.headers).not.toHaveProperty(REPLAYED_HEADER);
    expect(again.headers[REPLAYED_HEADER]).toBe('true');
    expect(state()).toEqual(after);
  });

  it('applies writes without a key, or with different keys, each time', () => {
    send('post', '/kiosk/movements', checkout);
    send('post', '/kiosk/movements', checkout);
    send('post', '/kiosk/movements', checkout, undefined, { 'Idempotency-Key': 'a' });
    send('post', '/kiosk/movements', checkout, undefined, { 'Idempotency-Key': 'b' });
    expect(movements()).toHaveLength(5);
  });

  it('refuses a key used before for another request', () => {
    send('post', '/kiosk/movements', checkout, undefined, { 'Idempotency-Key': 'k-1' });
    const reused = send('post', '/kiosk/movements/mov-5001/return-lines', returned, undefined, { 'Idempotency-Key': 'k-1' });
    expect(reused.status).toBe(422);
    expect(item(101)?.available_quantity).toBe(3);
  });

  it('forgets a refused write, so its key may try again', () => {
    const refused = send('post', '/kiosk/movements/mov-9/return-lines', returned, undefined, { 'Idempotency-Key': 'k-1' });
    expect(refused.status).toBe(404);
    expect(send('post', '/kiosk/movements/mov-9/return-lines', returned, undefined, { 'Idempotency-Key': 'k-1' }).headers).not.toHaveProperty(REPLAYED_HEADER);
  });

  it('forgets the keys when re-seeded', () => {
    send('post', '/kiosk/movements', checkout, undefined, { 'Idempotency-Key': 'k-1' });
    backend.seed();
    send('post', '/kiosk/movements', checkout, undefined, { 'Idempotency-Key': 'k-1' });
    expect(movements()).toHaveLength(2);
  });

  it('receives the key from the "mock://" transport', async () => {
    setConfigSource(() => ({ apiBaseUrl: 'mock://keys', apiToken: '' }));
    const count = async () => ((await getApiClient().get('/movements')).data as PaginatedList<Movement>).total;
    const before = await count();
    const first = await createMovement('rental', 1, [{ item_id: 102, quantity: 1 }], 'ongoing', 'k-transport');
    const again = await createMovement('rental', 1, [{ item_id: 102, quantity: 1 }], 'ongoing', 'k-transport');
    expect(again).toEqual(first);
    expect(await count()).toBe(before + 1);
    demoBackend.seed();
  });
});
