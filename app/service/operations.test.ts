import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setConfigSource } from './api-client';
import { bulkReturn, createMovement, movementBody, returnMovementLines, scanCode, searchItems } from './kiosk-api';
import { createRenter, listRenterTags, searchRenters } from './renters-api';
import { clearItemCache, createItem, createVariant, getItemSummary, listItemTypes, updateItemCode, updateVariantCode } from './items-api';
import { loadItemHolders, loadOpenMovements, loadOpenRentals, loadRenterRentals, toOpenRental } from './movements-api';
import {
  rentalStatusLabel,
  rentalStatusStyle,
  searchResultToBasketCandidate,
  toBasketCandidate,
  toLabelTarget,
} from './mappings';
import { changeLanguage, initI18n } from '../i18n/i18n';
import { describeError, isNetworkError } from './errors';
import type { Movement, OpenRentalItem, SearchResult } from './types';

const BASE = 'https://app.ledrona.ch/api/v1';

type Sent = { method: string; path: string; query: string; body: unknown };
type Route = (sent: Sent) => { status?: number; body: unknown } | Promise<{ status?: number; body: unknown }>;

let sent: Sent[];
let route: Route;

beforeEach(() => {
  initI18n('fr');
  changeLanguage('fr');
  clearItemCache();
  sent = [];
  route = () => ({ body: {} });
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: { method: string; body?: string }) => {
      const u = new URL(url);
      const s: Sent = {
        method: init.method,
        path: u.pathname.replace('/api/v1', ''),
        query: u.search,
        body: init.body === undefined ? undefined : (JSON.parse(init.body) as unknown),
      };
      sent.push(s);
      const { status = 200, body } = await route(s);
      return new Response(JSON.stringify(body), { status });
    }),
  );
  setConfigSource(() => ({ apiBaseUrl: BASE, apiToken: 'tok' }));
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('request shapes', () => {
  it.each<[string, () => Promise<unknown>, Omit<Sent, 'body'> & { body?: unknown }]>([
    ['scanCode normalises the code', () => scanCode('ldr;1;I;3F2B9C1E-8A4D-4E6F-9B0A-1C2D3E4F5A6B\r'), { method: 'POST', path: '/kiosk/scan', query: '', body: { code: 'LDR:1:i:3f2b9c1e-8a4d-4e6f-9b0a-1c2d3e4f5a6b' } }],
    ['searchItems trims the text', () => searchItems('  perceuse bosch ', 12), { method: 'GET', path: '/kiosk/search', query: '?q=perceuse+bosch&limit=12' }],
    ['searchItems asks for everything with a blank text', () => searchItems('   '), { method: 'GET', path: '/kiosk/search', query: '?q=*&limit=10' }],
    ['bulkReturn sends a chosen movement only', () => bulkReturn([{ item_id: 1, returned_quantity: 2 }, { item_id: 2, returned_quantity: 1, stock_movement_id: 9 }]), { method: 'POST', path: '/kiosk/bulk-return', query: '', body: { items: [{ item_id: 1, returned_quantity: 2 }, { item_id: 2, returned_quantity: 1, stock_movement_id: 9 }] } }],
    ['createMovement sends in_treatment as draft', () => createMovement('rental', 3, [{ item_id: 1, quantity: 2 }, { item_id: 5, quantity: 1, item_variant_id: 8 }], 'in_treatment'), { method: 'POST', path: '/kiosk/movements', query: '', body: { kind: 'rental', renter_id: 3, lines: [{ item_id: 1, quantity: 2 }, { item_id: 5, quantity: 1, item_variant_id: 8 }], status: 'draft' } }],
    ['createMovement sends ongoing unchanged and no renter as null', () => createMovement('sale', undefined, [{ item_id: 1, quantity: 1 }], 'ongoing'), { method: 'POST', path: '/kiosk/movements', query: '', body: { kind: 'sale', renter_id: null, lines: [{ item_id: 1, quantity: 1 }], status: 'ongoing' } }],
    ['returnMovementLines posts to the movement key', () => returnMovementLines('mov-5001', [{ item_id: 1, quantity: 2, lost_quantity: 1, damaged_quantity: 0, sold_quantity: 0, note: null }]), { method: 'POST', path: '/kiosk/movements/mov-5001/return-lines', query: '', body: { lines: [{ item_id: 1, quantity: 2, lost_quantity: 1, damaged_quantity: 0, sold_quantity: 0, note: null }] } }],
    ['searchRenters sends an empty search and repeated tags in order', () => searchRenters('', 10, [3, 7]), { method: 'GET', path: '/renters', query: '?search=&per_page=10&tag_ids%5B%5D=3&tag_ids%5B%5D=7' }],
    ['searchRenters with text', () => searchRenters('jo sé', 100), { method: 'GET', path: '/renters', query: '?search=jo+s%C3%A9&per_page=100' }],
    ['listRenterTags', () => listRenterTags(), { method: 'GET', path: '/kiosk/renter-tags', query: '' }],
    ['createRenter', () => createRenter('Paul'), { method: 'POST', path: '/renters', query: '', body: { name: 'Paul' } }],
    ['listItemTypes asks for 100', () => listItemTypes(), { method: 'GET', path: '/item-types', query: '?per_page=100' }],
    ['createItem leaves out an empty code and no category', () => createItem({ name: 'Drill', code: '', quantity: 2, category_id: null, is_consumable: false }), { method: 'POST', path: '/items', query: '', body: { name: 'Drill', quantity: 2, is_consumable: false } }],
    ['createItem with code and category', () => createItem({ name: 'Drill', code: 'D-1', quantity: 1, category_id: 2, is_consumable: true }), { method: 'POST', path: '/items', query: '', body: { name: 'Drill', code: 'D-1', quantity: 1, category_id: 2, is_consumable: true } }],
    ['createVariant leaves out empty code and condition', () => createVariant(101, { serial_number: 'SN-1', code: '', condition: '' }), { method: 'POST', path: '/items/101/variants', query: '', body: { serial_number: 'SN-1' } }],
    ['updateItemCode', () => updateItemCode(101, 'NEW'), { method: 'PATCH', path: '/items/101', query: '', body: { code: 'NEW' } }],
    ['updateVariantCode', () => updateVariantCode(101, 7, 'V'), { method: 'PATCH', path: '/items/101/variants/7', query: '', body: { code: 'V' } }],
  ])('%s', async (_label, call, request) => {
    route = () => ({ body: { data: { id: 1 }, found: false, results: [] } });
    await call();
    expect(sent).toEqual([{ body: undefined, ...request }]);
  });

  it('keeps the offline body the same as the online one', () => {
    expect(movementBody('consumption', null, [{ item_id: 1, quantity: 3 }], 'in_treatment')).toEqual({
      kind: 'consumption', renter_id: null, lines: [{ item_id: 1, quantity: 3 }], status: 'draft',
    });
  });
});

describe('reading replies', () => {
  it.each([
    ['at the top level', { found: true, item: { id: 1 } }],
    ['wrapped in data', { data: { found: true, item: { id: 1 } } }],
  ])('reads a scan reply %s', async (_label, body) => {
    route = () => ({ body });
    await expect(scanCode('x')).resolves.toEqual({ found: true, item: { id: 1 } });
  });

  it.each<[string, unknown, unknown[]]>([
    ['top-level results', { results: [{ id: 1 }], count: 1 }, [{ id: 1 }]],
    ['results wrapped in data', { data: { results: [{ id: 2 }] } }, [{ id: 2 }]],
    ['no results member', { count: 0 }, []],
    ['a text body', 'oops', []],
  ])('reads search %s', async (_label, body, results) => {
    route = () => ({ body });
    await expect(searchItems('x')).resolves.toEqual(results);
  });

  it('reduces renter tags to their names', async () => {
    route = () => ({
      body: { data: [{ id: 1, name: 'A', tags: ['cuisine', { id: 3, name: 'scène' }, { id: 4 }] }, { id: 2, name: 'B' }] },
    });
    await expect(searchRenters('ab')).resolves.toEqual([
      { id: 1, name: 'A', tags: ['cuisine', 'scène'] },
      { id: 2, name: 'B', tags: [] },
    ]);
  });

  it.each<[string, () => Promise<unknown>, unknown]>([
    ['createRenter, an HTML page', () => createRenter('x'), '<html>portal</html>'],
    ['createItem, data null', () => createItem({ name: 'x', quantity: 1, is_consumable: false }), { data: null }],
    ['createVariant, no data', () => createVariant(1, { serial_number: 's' }), {}],
    ['updateItemCode, a text', () => updateItemCode(1, 'c'), 'ok'],
    ['updateVariantCode, data a list', () => updateVariantCode(1, 2, 'c'), { data: [] }],
    ['scanCode, an HTML page', () => scanCode('x'), '<html>portal</html>'],
    ['bulkReturn, no results', () => bulkReturn([{ item_id: 1, returned_quantity: 1 }]), { count: 0 }],
  ])('rejects a successful reply it cannot read (%s), without counting it as offline', async (_label, call, body) => {
    route = () => ({ body });
    const error = await call().then(() => null, (e: unknown) => e);
    expect(describeError(error)).toBe("Réponse inattendue du serveur — vérifiez l'URL de l'API.");
    expect(isNetworkError(error)).toBe(false);
  });

  it.each<[string, () => Promise<unknown[]>, unknown]>([
    ['searchRenters', () => searchRenters(''), { data: [null, 3, { id: 1, name: 'A' }] }],
    ['listRenterTags', () => listRenterTags(), { data: [null, { id: 1, name: 'A' }] }],
    ['listItemTypes', () => listItemTypes(), { data: ['x', { id: 1, name: 'A' }] }],
    ['searchItems', () => searchItems('a'), { results: [null, { id: 1, name: 'A' }] }],
  ])('%s keeps only the records of a list', async (_label, call, body) => {
    route = () => ({ body });
    const records = await call();
    expect(records).toHaveLength(1);
    expect(records[0]).toMatchObject({ id: 1, name: 'A' });
  });

  it('passes request failures on to the caller', async () => {
    route = () => ({ status: 422, body: { message: 'taken', errors: { code: ['The code has already been taken.'] } } });
    await expect(updateItemCode(1, 'x')).rejects.toMatchObject({ response: { status: 422 } });
  });
});

describe('lists longer than asked for', () => {
  const records = (count: number, status = '') =>
    Array.from({ length: count }, (_, i) => ({ id: i + 1, uuid: `${status}-${i + 1}`, name: `#${i + 1}`, lines: [] }));

  it.each<[string, () => Promise<unknown[]>, unknown, number]>([
    ['a search', () => searchItems('drill', 10), { results: records(20_000) }, 10],
    ['an empty search', () => searchItems(''), { data: { results: records(5000) } }, 10],
    ['a renter page', () => searchRenters('', 8), { data: records(3000) }, 8],
    ['the renter tags', () => listRenterTags(), { data: records(1000) }, 200],
    ['the item types', () => listItemTypes(), { data: records(1000) }, 100],
    [
      'the results of a bulk return (one an entry)',
      async () => (await bulkReturn([{ item_id: 1, returned_quantity: 1 }, { item_id: 2, returned_quantity: 1 }])).results,
      { data: { results: records(5000) } },
      2,
    ],
  ])('cuts %s to what was asked for', async (_label, call, body, kept) => {
    route = () => ({ body });
    const list = await call();
    expect(list).toHaveLength(kept);
    expect(list[kept - 1]).toMatchObject({ id: kept });
  });

  it.each<[string, () => Promise<unknown[]>, number]>([
    ['the open rentals (50 a status)', loadOpenRentals, 150],
    ["an item's holders (50 a status)", () => loadItemHolders(7), 150],
    ["a renter's rentals (no page size: 100 a status)", () => loadRenterRentals(3), 300],
  ])('cuts each status page of %s', async (_label, call, kept) => {
    route = (request) => ({ body: { data: records(2000, new URLSearchParams(request.query).get('status') ?? '') } });
    await expect(call()).resolves.toHaveLength(kept);
  });
});

describe('item cache', () => {
  it('sends one request per item while it is in flight and keeps the result', async () => {
    let release: () => void = () => undefined;
    route = () =>
      new Promise((resolve) => {
        release = () => resolve({ body: { data: { id: 7, name: 'Perceuse', is_consumable: 1 } } });
      });
    const first = getItemSummary(7);
    const second = getItemSummary(7);
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    release();
    const expected = { id: 7, name: 'Perceuse', code: null, is_consumable: true };
    await expect(first).resolves.toEqual(expected);
    await expect(second).resolves.toEqual(expected);
    await expect(getItemSummary(7)).resolves.toEqual(expected);
    expect(sent).toHaveLength(1);
  });

  it('yields none on failure, stores nothing, and tries again next time', async () => {
    route = () => ({ status: 500, body: {} });
    await expect(getItemSummary(8)).resolves.toBeNull();
    route = () => ({ body: { data: { id: 8, name: 'Radio', code: 'R-1', is_consumable: false } } });
    await expect(getItemSummary(8)).resolves.toEqual({ id: 8, name: 'Radio', code: 'R-1', is_consumable: false });
    expect(sent).toHaveLength(2);
  });

  it.each<[string, number, number]>([
    ['drops the entry of an item whose code changed', 200, 3],
    ['keeps it when the change is refused', 422, 2],
  ])('%s', async (_label, patchStatus, requests) => {
    route = (s) => (s.method === 'PATCH' ? { status: patchStatus, body: { data: { id: 9 } } } : { body: { data: { id: 9, name: 'Caisse' } } });
    await getItemSummary(9);
    await updateItemCode(9, 'NEW').catch(() => undefined);
    await getItemSummary(9);
    expect(sent).toHaveLength(requests);
  });
});

describe('open movements', () => {
  const movement = (uuid: string, status: string, lines: Movement['lines'] = []): Movement => ({
    id: Number(uuid.replace(/\D/g, '')) || 1, uuid, kind: 'rental', status, note: null, expected_return_at: null,
    created_at: '2026-07-01T10:00:00Z', lines,
  });

  it('asks the three statuses in parallel with the filters after the status', async () => {
    route = () => ({ body: { data: [] } });
    await loadItemHolders(101);
    await loadRenterRentals(2);
    await loadOpenRentals();
    expect(sent.map((s) => s.query)).toEqual([
      '?status=draft&item_id=101&include=renter&per_page=50',
      '?status=ongoing&item_id=101&include=renter&per_page=50',
      '?status=overdue&item_id=101&include=renter&per_page=50',
      '?status=draft&renter_id=2',
      '?status=ongoing&renter_id=2',
      '?status=overdue&renter_id=2',
      '?status=draft&include=renter&per_page=50',
      '?status=ongoing&include=renter&per_page=50',
      '?status=overdue&include=renter&per_page=50',
    ]);
  });

  it('lists a movement once, as first found, in status order', async () => {
    const lists: Record<string, Movement[]> = {
      draft: [movement('m-1', 'draft')],
      ongoing: [movement('m-2', 'ongoing'), movement('m-1', 'ongoing')],
      overdue: [movement('m-3', 'overdue'), { ...movement('', 'overdue'), id: 44 }, { ...movement('', 'overdue'), id: 44 }],
    };
    route = (s) => ({ body: { data: lists[new URLSearchParams(s.query).get('status') ?? ''] } });
    const rentals = await loadOpenMovements();
    expect(rentals.map((r) => [r.uuid || r.id, r.status])).toEqual([['m-1', 'draft'], ['m-2', 'ongoing'], ['m-3', 'overdue'], [44, 'overdue']]);
  });

  it('fails when any of the three requests fails', async () => {
    route = (s) => (s.query.includes('overdue') ? { status: 500, body: {} } : { body: { data: [] } });
    await expect(loadOpenMovements()).rejects.toMatchObject({ response: { status: 500 } });
  });

  it('completes unnamed lines from one item request shared by every rental', async () => {
    const unnamed = { item_id: 12, quantity: 1, returned_quantity: 0, lost_quantity: 0, is_consumable: false };
    route = (s) => {
      if (s.path === '/items/12') return { body: { data: { id: 12, name: 'Talkie', code: 'TLK', is_consumable: true } } };
      if (s.query.includes('draft')) return { body: { data: [movement('a', 'draft', [unnamed, { ...unnamed, item_id: 13, name: 'Named', code: 'N' }])] } };
      if (s.query.includes('ongoing')) return { body: { data: [movement('b', 'ongoing', [{ ...unnamed, code: 'OWN', variant: { serial_number: 'SN-9' } }])] } };
      return { body: { data: [] } };
    };
    const rentals = await loadOpenMovements();
    expect(sent.filter((s) => s.path === '/items/12')).toHaveLength(1);
    expect(sent.some((s) => s.path === '/items/13')).toBe(false);
    expect(rentals[0].items).toEqual([
      { item_id: 12, name: 'Talkie', code: 'TLK', quantity: 1, returned_quantity: 0, lost_quantity: 0, is_consumable: true },
      { item_id: 13, name: 'Named', code: 'N', quantity: 1, returned_quantity: 0, lost_quantity: 0, is_consumable: false },
    ]);
    expect(rentals[1].items[0]).toMatchObject({ name: 'Talkie', code: 'OWN', is_consumable: true });
  });

  it('skips entries and lines that are not records', async () => {
    const line = { item_id: 5, name: 'Caisse', quantity: 1, returned_quantity: 0, lost_quantity: 0, is_consumable: false };
    route = (s) => ({ body: { data: s.query.includes('draft') ? [null, 'x', movement('a', 'draft', [null, line] as unknown as Movement['lines'])] : [] } });
    const rentals = await loadOpenMovements();
    expect(rentals.map((r) => r.items.map((i) => i.name))).toEqual([['Caisse']]);
  });

  it('keeps the placeholder name when the item cannot be fetched', async () => {
    route = (s) =>
      s.path.startsWith('/items/')
        ? { status: 404, body: {} }
        : { body: { data: s.query.includes('draft') ? [movement('a', 'draft', [{ item_id: 5, quantity: 2, returned_quantity: 0, lost_quantity: 0, is_consumable: false }])] : [] } };
    const rentals = await loadOpenMovements();
    expect(rentals[0].items[0].name).toBe('Item #5');
  });
});

describe('toOpenRental', () => {
  const line = { item_id: 4, quantity: 2, returned_quantity: 1, lost_quantity: 0, is_consumable: false };
  const base: Movement = { id: 9, uuid: 'u-9', kind: 'rental', status: 'ongoing', note: 'n', expected_return_at: '2026-08-01', created_at: 'c', renter: { id: 1, uuid: 'r', name: 'R' } };

  it.each<[string, Record<string, unknown>, Partial<OpenRentalItem>]>([
    ['item name and code first', { item: { name: 'Item', code: 'I-1' }, name: 'Line', code: 'L-1' }, { name: 'Item', code: 'I-1' }],
    ['the line name and code next', { name: 'Line', code: 'L-1' }, { name: 'Line', code: 'L-1' }],
    ['a placeholder last, without code', {}, { name: 'Item #4' }],
    ['the serial number of a unit', { name: 'Radio', variant: { serial_number: 'SN-1', code: 'V-1' } }, { name: 'Radio — SN-1' }],
    ['the unit code without serial number', { name: 'Radio', variant: { code: 'V-1' } }, { name: 'Radio — V-1' }],
    ['no suffix for an empty serial number', { name: 'Radio', variant: { serial_number: '' } }, { name: 'Radio' }],
    ['a placeholder with the serial number', { variant: { serial_number: 'SN-2' } }, { name: 'Item #4 — SN-2' }],
    ['consumable from the item', { is_consumable: undefined, item: { is_consumable: true } }, { is_consumable: true }],
  ])('uses %s', (_label, extra, expected) => {
    const rental = toOpenRental({ ...base, lines: [{ ...line, ...extra }] });
    expect(rental.items[0]).toMatchObject(expected);
    if (!('code' in expected)) expect(rental.items[0]).not.toHaveProperty('code');
  });

  it('copies the movement fields and gives no items without lines', () => {
    expect(toOpenRental(base)).toEqual({
      id: 9, uuid: 'u-9', status: 'ongoing', note: 'n', expected_return_at: '2026-08-01', created_at: 'c',
      renter: { id: 1, uuid: 'r', name: 'R' }, items: [],
    });
  });

  it('warns and counts a line without consumable flag as not consumable', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const rental = toOpenRental({ ...base, lines: [{ ...line, is_consumable: undefined }] });
    expect(rental.items[0].is_consumable).toBe(false);
    expect(warn).toHaveBeenCalledWith(
      '[rentals] movement u-9 line item_id=4 is missing is_consumable; defaulting to false but the backend should always include it (web >= v3.6.4).',
    );
  });
});

describe('screen mappings', () => {
  it.each([
    ['ongoing', 'En cours', 'Active', 'blue'],
    ['in_treatment', 'En traitement', 'In treatment', 'grey'],
    ['draft', 'En traitement', 'In treatment', 'grey'],
    ['overdue', 'En retard', 'Overdue', 'red'],
    ['finished', 'finished', 'finished', 'neutral'],
  ])('shows status %s', (status, frText, enText, tone) => {
    expect(rentalStatusLabel(status)).toBe(frText);
    changeLanguage('en');
    expect(rentalStatusLabel(status)).toBe(enText);
    expect(rentalStatusStyle(status)).toBe(tone);
  });

  it.each<[string, Parameters<typeof toBasketCandidate>[0], object]>([
    ['an item', { id: 101, name: 'Caisse', code: 'C', available_quantity: 3, is_consumable: false }, { id: 101, item_id: 101, name: 'Caisse', code: 'C', available_quantity: 3, is_consumable: false }],
    ['an item without stock or code', { id: 5, name: 'X', code: null }, { id: 5, item_id: 5, code: '', available_quantity: 0, is_consumable: false }],
    ['a unit', { id: 101, item_id: 101, item_variant_id: 9, name: 'Caisse', code: 'V', available_quantity: 1, is_consumable: false, serial_number: 'SN', variant_uuid: 'vu' }, { item_id: 101, item_variant_id: 9, serial_number: 'SN', variant_uuid: 'vu' }],
    ['a scanned item naming its unit', { id: 101, name: 'Caisse', variant_id: 4, serial_number: 'SN-4' }, { item_id: 101, item_variant_id: 4, serial_number: 'SN-4' }],
  ])('turns %s into a basket candidate', (_label, thing, expected) => {
    expect(toBasketCandidate(thing)).toMatchObject(expected);
  });

  const variant: SearchResult = { type: 'variant', id: 9, item_id: 101, uuid: 'v-9', name: 'Caisse — SN-1', code: 'V-9', serial_number: 'SN-1', is_available: false };
  it.each<[string, SearchResult, object]>([
    ['a unit result', variant, { id: 9, item_id: 101, item_variant_id: 9, name: 'Caisse — SN-1 · SN-1', code: 'V-9', available_quantity: 0, is_consumable: false, serial_number: 'SN-1', variant_uuid: 'v-9' }],
    ['an available unit without serial number', { ...variant, serial_number: undefined, is_available: true }, { name: 'Caisse — SN-1', available_quantity: 1 }],
    ['an item result', { type: 'item', id: 103, item_id: 103, uuid: 'i', name: 'Gaffer', code: 'G', is_consumable: true }, { id: 103, item_id: 103, name: 'Gaffer', code: 'G', available_quantity: 0, is_consumable: true }],
  ])('turns %s into a basket candidate', (_label, result, expected) => {
    expect(searchResultToBasketCandidate(result)).toMatchObject(expected);
  });

  it.each<[string, Parameters<typeof toLabelTarget>[0], object]>([
    ['a named record', { uuid: 'u', name: 'Caisse', code: 'C' }, { uuid: 'u', name: 'Caisse', code: 'C', type: 'item' }],
    ['a unit without name', { uuid: 'u', serial_number: 'SN', code: null }, { uuid: 'u', name: 'SN', code: '', type: 'item' }],
  ])('labels %s', (_label, record, target) => {
    expect(toLabelTarget(record, 'item')).toEqual(target);
  });
});
