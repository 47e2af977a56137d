import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../config/app-store';
import { setConfigSource } from '../api-client';
import { scanCode, searchItems } from '../kiosk-api';
import { createFakeHttpService, createFakeSqlService, installFakeHost, type FakeHost, type FakeHttpReply, type FakeSqlService } from '../testing/fake-host';
import type { Renter, ScanResult, SearchResult } from '../types';
import { LocalCatalogue, localCatalogue, type CatalogueThing } from './local-catalogue';
import { listRenterTagsOrCatalogue, resolveScan, searchItemsOrCatalogue, searchRentersOrCatalogue } from './offline-scan';

vi.mock('../window-navigation', () => ({ loadFreshPage: vi.fn() }));

const DB = 'local_catalogue.db';
const DRILL_UUID = '3f2b8c1e-9a4d-4e7f-8b21-0c5d6e7f8a9b';
const UNIT_UUID = 'a1b2c3d4-e5f6-4711-8899-aabbccddeeff';

let sql: FakeSqlService;
let host: FakeHost | null;
/** What the service answers; 'no-reply' is a transport failure. */
let answer: (url: string) => FakeHttpReply | 'no-reply';

function drillScan(code = 'PER-1', name = 'Perceuse'): ScanResult {
  return {
    found: true,
    item: { id: 4, uuid: DRILL_UUID, name, code, quantity: 5, available_quantity: 2, is_consumable: false },
    variant: null,
    movement: null,
    renter: null,
  };
}

const unitScan: ScanResult = {
  found: true,
  item: { id: 4, uuid: DRILL_UUID, name: 'Perceuse', code: 'PER-1', quantity: 5, available_quantity: 2, is_consumable: false },
  variant: { id: 90, uuid: UNIT_UUID, serial_number: 'SN9', code: 'PER-1-SN9', is_available: true },
  movement: null,
  renter: null,
};

const drill: CatalogueThing = { kind: 'item', itemId: 4, uuid: DRILL_UUID, name: 'Perceuse', code: 'PER-1', isConsumable: false };
const drillUnit: CatalogueThing = { ...drill, kind: 'unit', uuid: UNIT_UUID, code: 'PER-1-SN9', variantId: 90, serialNumber: 'SN9' };

function installHost(): void {
  const http = createFakeHttpService(async (request) => {
    const reply = answer(request.url);
    if (reply === 'no-reply') throw new Error('Connection refused');
    return reply;
  });
  host = installFakeHost({ ...sql.handlers, ...http.handlers });
  setConfigSource(() => ({ apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: 'tok' }));
}

const json = (body: unknown): FakeHttpReply => ({ status: 200, body: JSON.stringify(body) });

function rows() {
  return sql.query(DB, 'SELECT record_key, code FROM catalogue_records ORDER BY seen_at, rowid');
}

// One file for the whole run, as the kiosk's one catalogue keeps its database open; emptied before each test.
beforeAll(async () => {
  sql = await createFakeSqlService();
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_700_000_000_000);
  try {
    sql.query(DB, 'DELETE FROM catalogue_records');
  } catch {
    // Not made yet: the first test opens it.
  }
  sql.breakCommand('sql_select', null);
  answer = () => 'no-reply';
  installHost();
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.useRealTimers();
});

describe('finding a scanned code', () => {
  it.each<[string, string, CatalogueThing | null]>([
    ['the item code', 'PER-1', drill],
    ['the item code in another letter case, with the scanner’s CR', 'per-1\r', drill],
    ['the item code with a byte-order mark and blanks', '\uFEFF  PER-1 ', drill],
    ['the unit code', 'PER-1-SN9', drillUnit],
    ['the item label code', `LDR:1:i:${DRILL_UUID}`, drill],
    ['the item label code typed with ";", lower-case prefix, upper-case uuid', `ldr;1;I;${DRILL_UUID.toUpperCase()}`, drill],
    ['the unit label code with "|" separators', `LDR|1|v|${UNIT_UUID}`, drillUnit],
    ['a renter label code with the item’s uuid', `LDR:1:c:${DRILL_UUID}`, null],
    ['a label code one character short', `LDR:1:i:${DRILL_UUID.slice(1)}`, null],
    ['a code never seen', 'PER-2', null],
    ['nothing but control characters', '\r\n', null],
  ])('%s', async (_case, scanned, expected) => {
    const catalogue = new LocalCatalogue();
    catalogue.rememberScan(unitScan);
    await catalogue.settled();
    expect(await catalogue.findCode(scanned)).toEqual(expected);
  });

  it('keeps one record per item or unit; a record reported changed replaces the old one', async () => {
    const catalogue = new LocalCatalogue();
    catalogue.rememberScan(drillScan('PER-1', 'Perceuse'));
    await catalogue.settled();
    vi.advanceTimersByTime(1000);
    catalogue.rememberScan(drillScan('PER-NEW', 'Perceuse sans fil'));
    await catalogue.settled();

    expect(rows()).toEqual([{ record_key: 'item:4', code: 'PER-NEW' }]);
    expect(await catalogue.findCode('PER-1')).toBeNull();
    expect(await catalogue.findCode('PER-NEW')).toMatchObject({ itemId: 4, name: 'Perceuse sans fil' });
    expect(await catalogue.findCode(`LDR:1:i:${DRILL_UUID}`)).toMatchObject({ name: 'Perceuse sans fil' });
  });

  it('gives a code that moved to another item to the item last reported with it', async () => {
    const catalogue = new LocalCatalogue();
    const moved: SearchResult = { type: 'item', id: 8, item_id: 8, uuid: 'item-8', name: 'Visseuse', code: 'PER-1', is_consumable: false };
    catalogue.rememberScan(drillScan());
    catalogue.rememberSearchResults([moved]);
    await catalogue.settled();
    expect(await catalogue.findCode('PER-1')).toMatchObject({ itemId: 8, name: 'Visseuse' });
  });

  it('keeps a unit of a search result with its item id and serial number', async () => {
    const catalogue = new LocalCatalogue();
    catalogue.rememberSearchResults([
      { type: 'variant', id: 91, item_id: 4, uuid: UNIT_UUID, name: 'Perceuse', code: 'SN-91', serial_number: 'SN91', is_available: false },
    ]);
    await catalogue.settled();
    expect(await catalogue.findCode('SN-91')).toEqual({
      kind: 'unit',
      itemId: 4,
      uuid: UNIT_UUID,
      name: 'Perceuse',
      code: 'SN-91',
      isConsumable: false,
      variantId: 91,
      serialNumber: 'SN91',
    });
  });
});

describe('the checkout search without a reply', () => {
  const results: SearchResult[] = [
    { type: 'item', id: 4, item_id: 4, uuid: DRILL_UUID, name: 'Perceuse à percussion', code: 'PER-1', available_quantity: 2, is_consumable: false },
    { type: 'variant', id: 90, item_id: 4, uuid: UNIT_UUID, name: 'Perceuse à percussion', code: 'PER-1-SN9', serial_number: 'SN9', is_available: true },
    { type: 'item', id: 7, item_id: 7, uuid: 'item-7', name: 'Gants', code: 'GNT-7', available_quantity: 40, is_consumable: true },
  ];
  const offlineDrill: SearchResult = {
    type: 'item',
    id: 4,
    item_id: 4,
    uuid: DRILL_UUID,
    name: 'Perceuse à percussion',
    code: 'PER-1',
    is_consumable: false,
    offline: true,
  };
  const offlineUnit: SearchResult = {
    type: 'variant',
    id: 90,
    item_id: 4,
    uuid: UNIT_UUID,
    name: 'Perceuse à percussion',
    code: 'PER-1-SN9',
    serial_number: 'SN9',
    is_consumable: false,
    offline: true,
  };

  const offlineGloves: SearchResult = { type: 'item', id: 7, item_id: 7, uuid: 'item-7', name: 'Gants', code: 'GNT-7', is_consumable: true, offline: true };

  beforeEach(async () => {
    answer = () => json({ results });
    await searchItems('*');
    await localCatalogue.settled();
    answer = () => 'no-reply';
  });

  it.each<[string, string, number, SearchResult[]]>([
    ['by name, accents and case aside', 'PERCUSSION', 10, [offlineDrill, offlineUnit]],
    ['by code', 'per-1-sn', 10, [offlineUnit]],
    ['by serial number', 'sn9', 10, [offlineUnit]],
    ['everything for "*", the last reported first, up to the limit', '*', 2, [offlineGloves, offlineUnit]],
    ['nothing matching', 'scie', 10, []],
  ])('finds the items and units seen online %s, marked offline and without a stock', async (_case, text, limit, expected) => {
    const found = await searchItemsOrCatalogue(text, limit);
    expect(found.map(({ id, type }) => `${type}:${id}`).sort()).toEqual(expected.map(({ id, type }) => `${type}:${id}`).sort());
    for (const result of expected) expect(found).toContainEqual(result);
  });

  it('asks the service first, and reports a refusal as it is', async () => {
    answer = () => json({ results: [results[2]] });
    expect(await searchItemsOrCatalogue('perc', 10)).toEqual([results[2]]);
    answer = () => ({ status: 422, body: JSON.stringify({ message: 'Recherche invalide' }) });
    await expect(searchItemsOrCatalogue('perc', 10)).rejects.toMatchObject({ response: expect.anything() });
  });

  it('while the monitor finds the service unreachable, answers from the catalogue without a request; asks when it knows nothing', async () => {
    useAppStore.setState({ isOnline: false });
    try {
      const asked = () => host?.names().filter((name) => name === 'http_send').length ?? 0;
      const before = asked();
      expect(await searchItemsOrCatalogue('perc', 10)).toContainEqual(offlineDrill);
      expect(asked()).toBe(before);
      answer = () => json({ results: [] });
      expect(await searchItemsOrCatalogue('scie', 10)).toEqual([]);
      expect(asked()).toBe(before + 1);
    } finally {
      useAppStore.setState({ isOnline: true });
    }
  });

  it('reports the outage when the catalogue cannot be read', async () => {
    const log = vi.spyOn(console, 'warn').mockImplementation(() => {});
    sql.breakCommand('sql_select', 'disk I/O error');
    await expect(searchItemsOrCatalogue('perc', 10, new LocalCatalogue())).rejects.toThrow('Connection refused');
    log.mockRestore();
  });
});

describe('bound', () => {
  it('drops the records seen longest ago beyond its limit; seeing one again keeps it', async () => {
    const catalogue = new LocalCatalogue({ things: { records: 3, bytes: 1024 * 1024 } });
    const item = (id: number): SearchResult => ({ type: 'item', id, item_id: id, uuid: `item-${id}`, name: `Outil ${id}`, code: `C-${id}` });
    for (const id of [1, 2, 3]) {
      catalogue.rememberSearchResults([item(id)]);
      await catalogue.settled();
      vi.advanceTimersByTime(1000);
    }
    // Item 1 is seen again, then two new ones arrive in one reply.
    catalogue.rememberSearchResults([item(1)]);
    await catalogue.settled();
    vi.advanceTimersByTime(1000);
    catalogue.rememberSearchResults([item(4), item(5)]);
    await catalogue.settled();

    expect(rows().map((r) => r.record_key)).toEqual(['item:1', 'item:4', 'item:5']);
    expect(await catalogue.findCode('C-2')).toBeNull();
  });

  it('writes a reply larger than one statement holds, and keeps the newest of it', async () => {
    const catalogue = new LocalCatalogue({ renters: { records: 250, bytes: 1024 * 1024 } });
    const renters: Renter[] = Array.from({ length: 450 }, (_, i) => ({ id: i + 1, uuid: `r-${i + 1}`, name: `Bénévole ${i + 1}` }));
    catalogue.rememberRenters(renters);
    await catalogue.settled();
    const kept = sql.query(DB, "SELECT MIN(record_key) AS first, COUNT(*) AS count FROM catalogue_records WHERE kind = 'renter'");
    expect(kept).toEqual([{ first: 'renter:201', count: 250 }]);
  });
});

describe('bound in bytes and by kind', () => {
  const renter = (id: number, name = `Bénévole ${id}`): Renter => ({ id, uuid: `r-${id}`, name, tags: [] });
  const item = (id: number): SearchResult => ({ type: 'item', id, item_id: id, uuid: `item-${id}`, name: `Outil ${id}`, code: `C-${id}` });
  const bytesOf = (kind: string) =>
    sql.query(DB, `SELECT ifnull(sum(length(CAST(data AS BLOB))), 0) AS bytes, count(*) AS count FROM catalogue_records WHERE kind = '${kind}'`)[0];

  it('keeps a record under 64 KiB however long its texts, cutting them', async () => {
    const catalogue = new LocalCatalogue();
    const huge = 'é'.repeat(1024 * 1024);
    catalogue.rememberRenters([{ id: 1, uuid: huge, name: `Zoé ${huge}`, phone: huge, tags: Array.from({ length: 1000 }, (_, i) => `${i}${'\u0001'.repeat(1000)}`) }]);
    catalogue.rememberSearchResults([{ type: 'variant', id: 2, item_id: 1, uuid: huge, name: huge, code: `X${huge}`, serial_number: huge }]);
    await catalogue.settled();
    for (const kind of ['renter', 'unit']) expect(bytesOf(kind).bytes).toBeLessThan(64 * 1024);
    const [found] = await catalogue.findRenters('zoe', [], 10);
    expect(found.name).toHaveLength(1024);
    expect(found.tags).toHaveLength(32);
    expect(await catalogue.findThings('x', 10)).toHaveLength(1);
  });

  it('drops the oldest records past its byte budget', async () => {
    const catalogue = new LocalCatalogue({ renters: { records: 1000, bytes: 4096 } });
    for (let id = 1; id <= 20; id += 1) {
      catalogue.rememberRenters([renter(id, `${'x'.repeat(400)} ${id}`)]);
      await catalogue.settled();
      vi.advanceTimersByTime(1000);
    }
    const { bytes, count } = bytesOf('renter');
    expect(bytes).toBeLessThanOrEqual(4096);
    expect(count).toBeGreaterThan(0);
    expect((await catalogue.findRenters('', [], 100)).map((r) => r.id)).toEqual(Array.from({ length: Number(count) }, (_, i) => 20 - i));
  });

  it('bounds each kind on its own: many items push out no renter, nor renters a tag', async () => {
    const catalogue = new LocalCatalogue({ things: { records: 5, bytes: 1024 * 1024 }, renters: { records: 5, bytes: 1024 * 1024 } });
    catalogue.rememberRenters([renter(1), renter(2)]);
    catalogue.rememberTags([{ id: 7, name: 'Cuisine' }]);
    catalogue.rememberSearchResults(Array.from({ length: 50 }, (_, i) => item(i + 1)));
    catalogue.rememberRenters(Array.from({ length: 50 }, (_, i) => renter(i + 10)));
    await catalogue.settled();
    expect(bytesOf('item').count).toBe(5);
    expect(bytesOf('renter').count).toBe(5);
    expect(await catalogue.tags()).toEqual([{ id: 7, name: 'Cuisine' }]);
  });

  it('reads no more renters than asked for, counting only those with the tags', async () => {
    const catalogue = new LocalCatalogue();
    catalogue.rememberRenters([{ ...renter(1), tags: ['Scène'] }, { ...renter(2), tags: ['Scène', 'Cuisine'] }]);
    await catalogue.settled();
    vi.advanceTimersByTime(1000);
    catalogue.rememberRenters(Array.from({ length: 30 }, (_, i) => renter(i + 10)));
    await catalogue.settled();
    expect((await catalogue.findRenters('', ['Scène'], 2)).map((r) => r.id)).toEqual([2, 1]);
    expect(await catalogue.findRenters('', [], 3)).toHaveLength(3);
  });
});

describe('renters', () => {
  const renters: Renter[] = [
    { id: 1, uuid: 'r-1', name: 'José Dupont', phone: '079 555 01 01', tags: [{ id: 7, name: 'Cuisine' }] },
    { id: 2, uuid: 'r-2', name: 'Joséphine  Muller', tags: ['Cuisine', 'Scène'] },
    { id: 3, uuid: 'r-3', name: 'Paul Favre', tags: [] },
  ];

  it.each<[string, string, string[], number[]]>([
    ['without accents', 'jose', [], [2, 1]],
    ['with other accents and spacing', '  JOSÉPHINE MULLER ', [], [2]],
    ['by phone', '555 01', [], [1]],
    ['with a tag', 'jos', ['Scène'], [2]],
    ['a tag alone', '', ['Cuisine'], [2, 1]],
    ['nothing matching', 'zoé', [], []],
  ])('matches %s', async (_case, text, tags, ids) => {
    const catalogue = new LocalCatalogue();
    catalogue.rememberRenters(renters.slice(0, 1));
    catalogue.rememberRenters(renters.slice(1));
    await catalogue.settled();
    expect((await catalogue.findRenters(text, tags, 10)).map((r) => r.id)).toEqual(ids);
  });

  it('answers the picker’s search from the catalogue when the service gives no reply, tags by their ids', async () => {
    answer = (url) => (url.includes('/renter-tags') ? json({ data: [{ id: 7, name: 'Cuisine' }] }) : json({ data: renters }));
    const catalogue = new LocalCatalogue();
    const online = await searchRentersOrCatalogue('jo', 10, [], catalogue);
    expect(online.offline).toBe(false);
    expect(await listRenterTagsOrCatalogue(catalogue)).toEqual([{ id: 7, name: 'Cuisine' }]);
    // The service's own calls fill the kiosk's catalogue.
    await localCatalogue.settled();

    answer = () => 'no-reply';
    expect(await listRenterTagsOrCatalogue(catalogue)).toEqual([{ id: 7, name: 'Cuisine' }]);
    expect(await searchRentersOrCatalogue('jose', 10, [7], catalogue)).toEqual({
      offline: true,
      renters: [
        { id: 2, uuid: 'r-2', name: 'Joséphine  Muller', tags: ['Cuisine', 'Scène'] },
        { id: 1, uuid: 'r-1', name: 'José Dupont', phone: '079 555 01 01', tags: ['Cuisine'] },
      ],
    });
  });
});

describe('scans through the service and the catalogue', () => {
  it('fills the catalogue only after the reply was handed over, and resolves the same code from it without a reply', async () => {
    answer = () => json(unitScan);
    const scanned = await scanCode('PER-1-SN9');
    expect(scanned.found).toBe(true);
    // Nothing was written before the caller got the reply.
    expect(host?.names()).not.toContain('sql_execute');
    await localCatalogue.settled();
    expect(sql.query(DB, 'SELECT record_key FROM catalogue_records ORDER BY record_key').map((r) => r.record_key)).toEqual(['item:4', 'unit:90']);

    answer = () => 'no-reply';
    expect(await resolveScan('PER-1-SN9')).toEqual({ source: 'catalogue', thing: drillUnit });
    expect(await resolveScan('PER-404')).toEqual({ source: 'catalogue', thing: null });
  });

  it('while the monitor finds the service unreachable, resolves a known code without a request; an unknown one still asks', async () => {
    answer = () => json(unitScan);
    await scanCode('PER-1-SN9');
    await localCatalogue.settled();
    useAppStore.setState({ isOnline: false });
    try {
      const asked = () => host?.names().filter((name) => name === 'http_send').length;
      const before = asked();
      expect(await resolveScan('PER-1-SN9')).toEqual({ source: 'catalogue', thing: drillUnit });
      expect(asked()).toBe(before);
      answer = () => json({ found: false, item: null, variant: null, movement: null, renter: null });
      expect(await resolveScan('PER-404')).toMatchObject({ source: 'service', result: { found: false } });
      expect(asked()).toBe((before ?? 0) + 1);
    } finally {
      useAppStore.setState({ isOnline: true });
    }
  });

  it('keeps item search results', async () => {
    answer = () => json({ results: [{ type: 'item', id: 4, item_id: 4, uuid: DRILL_UUID, name: 'Perceuse', code: 'PER-1', is_consumable: false }] });
    await searchItems('perc');
    await localCatalogue.settled();
    answer = () => 'no-reply';
    expect(await resolveScan('PER-1')).toEqual({ source: 'catalogue', thing: drill });
  });

  it.each<[string, () => FakeHttpReply]>([
    ['a refusal', () => ({ status: 422, body: JSON.stringify({ message: 'Code invalide' }) })],
    ['a server error', () => ({ status: 503, body: '' })],
  ])('reports %s as it is, without looking in the catalogue', async (_case, reply) => {
    answer = reply;
    await expect(resolveScan('PER-1')).rejects.toMatchObject({ response: expect.anything() });
    expect(host?.names()).not.toContain('sql_load');
  });

  it('has no catalogue in a plain browser: an outage is reported as it is', async () => {
    host?.uninstall();
    host = null;
    const catalogue = new LocalCatalogue();
    catalogue.rememberScan(drillScan());
    await catalogue.settled();
    await expect(resolveScan('PER-1', catalogue)).rejects.toThrow();
  });

  it('reports the outage when the catalogue cannot be read', async () => {
    const log = vi.spyOn(console, 'warn').mockImplementation(() => {});
    sql.breakCommand('sql_select', 'disk I/O error');
    await expect(resolveScan('PER-1', new LocalCatalogue())).rejects.toThrow('Connection refused');
    expect(log).toHaveBeenCalledWith('[offline] could not read the local catalogue:', expect.any(Error));
    log.mockRestore();
  });
});
