import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setConfigSource } from './api-client';
import { localCatalogue } from './offline/local-catalogue';
import { findBadgeRenter } from './renter-badge';
import { searchRenters } from './renters-api';
import { createFakeHttpService, createFakeSqlService, installFakeHost, type FakeHost, type FakeHttpReply, type FakeSqlService } from './testing/fake-host';
import type { Renter } from './types';

vi.mock('./window-navigation', () => ({ loadFreshPage: vi.fn() }));

const LEA_UUID = '5d1e7c2a-0b9f-4c3d-8e6a-2f4b6c8d0e1a';
const lea = { id: 12, uuid: LEA_UUID, name: 'Léa Favre', phone: '079 555 12 12', tags: [{ id: 7, name: 'Montage' }] };
const leaSeen = { id: 12, uuid: LEA_UUID, name: 'Léa Favre', phone: '079 555 12 12', tags: ['Montage'] };
const tom = { id: 13, uuid: 'renter-13', name: 'Tom', tags: [] };

let sql: FakeSqlService;
let host: FakeHost;
/** What the service answers a renter search; 'no-reply' is a transport failure. */
let answer: (search: string) => FakeHttpReply | 'no-reply';
let searched: string[];

const json = (body: unknown): FakeHttpReply => ({ status: 200, body: JSON.stringify(body) });
const catalogueReads = () => host.calls.filter((call) => call.name === 'sql_select' && String(call.args.query).includes("kind = 'renter' AND uuid")).length;

beforeAll(async () => {
  sql = await createFakeSqlService();
});

beforeEach(() => {
  try {
    sql.query('local_catalogue.db', 'DELETE FROM catalogue_records');
  } catch {
    // Not made yet: the first test opens it.
  }
  sql.breakCommand('sql_select', null);
  searched = [];
  answer = () => json({ data: [] });
  const http = createFakeHttpService(async (request) => {
    const search = new URL(request.url).searchParams.get('search') ?? '';
    searched.push(search);
    const reply = answer(search);
    if (reply === 'no-reply') throw new Error('Connection refused');
    return reply;
  });
  host = installFakeHost({ ...sql.handlers, ...http.handlers });
  setConfigSource(() => ({ apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: 'tok' }));
});

afterEach(async () => {
  await localCatalogue.settled();
  host.uninstall();
});

/** Léa seen in an earlier search, as the picker's searches leave her in the catalogue. */
async function leaSeenOnline(): Promise<void> {
  answer = () => json({ data: [lea, tom] });
  await searchRenters('fa');
  await localCatalogue.settled();
  searched = [];
}

describe('finding the renter of a badge', () => {
  it('takes a renter the screen shows, asking neither the catalogue nor the service', async () => {
    const shown: Renter[] = [{ id: 1, uuid: 'renter-1', name: 'Magasin Festival' }, leaSeen];
    expect(await findBadgeRenter(LEA_UUID.toUpperCase(), shown)).toBe(leaSeen);
    expect(catalogueReads()).toBe(0);
    expect(searched).toEqual([]);
  });

  it.each([
    ['while the service answers', (): FakeHttpReply | 'no-reply' => json({ data: [] })],
    ['through an outage', (): FakeHttpReply | 'no-reply' => 'no-reply'],
  ])('finds a renter seen before in the local catalogue, in any letter case, %s, without a request', async (_case, service) => {
    await leaSeenOnline();
    answer = service;
    expect(await findBadgeRenter(LEA_UUID.toUpperCase(), [])).toEqual(leaSeen);
    expect(await findBadgeRenter('RENTER-13', [tom])).toBe(tom);
    expect(searched).toEqual([]);
  });

  it('asks the service with the uuid as the search text and keeps only the renter with that uuid', async () => {
    answer = (search) => json({ data: search === 'renter-13' ? [{ id: 130, uuid: 'renter-130', name: 'Tomas' }, tom] : [] });
    expect(await findBadgeRenter('renter-13', [{ id: 1, uuid: 'renter-1', name: 'Magasin Festival' }])).toEqual(tom);
    expect(searched).toEqual(['renter-13']);
    // Remembered: the next badge of Tom needs no request.
    await localCatalogue.settled();
    expect(await findBadgeRenter('renter-13', [])).toEqual(tom);
    expect(searched).toEqual(['renter-13']);
  });

  it.each([
    ['the service knows no such renter', (): FakeHttpReply | 'no-reply' => json({ data: [{ id: 130, uuid: 'renter-130', name: 'Tomas' }] })],
    ['the service cannot be reached and the catalogue never saw it', (): FakeHttpReply | 'no-reply' => 'no-reply'],
  ])('finds nobody when %s', async (_case, service) => {
    await leaSeenOnline();
    answer = service;
    expect(await findBadgeRenter('renter-99', [leaSeen])).toBeNull();
    expect(searched).toEqual(['renter-99']);
  });

  it('asks the service when the catalogue cannot be read, and hands a refusal on', async () => {
    await leaSeenOnline();
    sql.breakCommand('sql_select', 'disk I/O error');
    answer = () => json({ data: [lea] });
    expect(await findBadgeRenter(LEA_UUID, [])).toEqual(leaSeen);
    answer = () => ({ status: 500, body: JSON.stringify({ message: 'Panne du service' }) });
    await expect(findBadgeRenter(LEA_UUID, [])).rejects.toMatchObject({ response: expect.objectContaining({ status: 500 }) });
  });
});
