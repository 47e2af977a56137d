import { readFileSync } from 'node:fs';
import { request as httpsRequest } from 'node:https';
import { QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { useSettingsStore } from '../../config/settings-store';
import { initI18n } from '../../i18n/i18n';
import { getApiClient, setConfigSource } from '../../service/api-client';
import { DEMO_FESTIVAL_BASE_URL, demoBackend, type DemoOutcome } from '../../service/demo-backend';
import { createKioskQueryClient, queryKeys } from '../../service/query-client';
import { offlineQueue } from '../../service/offline/offline-queue';
import {
  createFakeHttpService,
  createFakeSqlService,
  installFakeHost,
  type FakeHost,
  type FakeHttpReply,
  type FakeHttpRequest,
  type FakeSqlService,
} from '../../service/testing/fake-host';
import { startStandIn, type StandIn } from '../../../tools/stand-in/server';
import type { BasketCandidate, Movement, MovementKind, Renter } from '../../service/types';
import { useToastStore } from '../../ui/toast';
import { useActivityStore } from '../rentals/activity-store';
import { useCheckoutFlow } from './use-checkout-flow';

const CUISINE: Renter = { id: 2, uuid: 'renter-2', name: 'Equipe Cuisine' };
const TALKIE: BasketCandidate = { id: 102, item_id: 102, name: 'Talkie festival', code: 'ITM-TLK-002', available_quantity: 12, is_consumable: false };
const GAFFER: BasketCandidate = { id: 103, item_id: 103, name: 'Rouleau gaffer', code: 'ITM-GAF-003', available_quantity: 30, is_consumable: true };
const GHOST: BasketCandidate = { id: 999, item_id: 999, name: 'Fantôme', code: 'X', available_quantity: 1, is_consumable: true };
const UNIT: BasketCandidate = { id: 7, item_id: 101, item_variant_id: 7, name: 'Caisse · SN-7', code: 'V-7', available_quantity: 1, is_consumable: false, serial_number: 'SN-7' };

let sql: FakeSqlService;
let host: FakeHost | null = null;

beforeAll(async () => {
  initI18n('fr');
  sql = await createFakeSqlService();
  // axios loads with the first request: loaded now, the searches of one
  // test's screen are answered before the next test counts its own.
  await getApiClient().axiosInstance();
});

beforeEach(() => {
  demoBackend.seed();
  setConfigSource(() => ({ apiBaseUrl: DEMO_FESTIVAL_BASE_URL, apiToken: 'demo' }));
  useToastStore.setState({ toasts: [] });
  useActivityStore.setState({ entries: [] });
  useSettingsStore.setState({ initialRentalStatus: 'in_treatment', autoSplitConsumptionFromRental: true, searchSynonyms: '' });
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.useRealTimers();
});

function renderFlow(options: { kind?: MovementKind; renter?: Renter | null } = {}) {
  const onSuccess = vi.fn();
  const client = createKioskQueryClient();
  client.setQueryData(queryKeys.openRentals(), []);
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  const { result } = renderHook(
    () => useCheckoutFlow({ kind: options.kind ?? 'rental', renter: options.renter === undefined ? CUISINE : options.renter, onSuccess }),
    { wrapper },
  );
  /** The open rentals were asked again after a posting. */
  const refreshed = () => client.getQueryState(queryKeys.openRentals())?.isInvalidated === true;
  return { result, onSuccess, refreshed };
}

/** Every movement of the demo data set, newest first. */
function demoMovements(): Movement[] {
  const outcome = demoBackend.handle({ method: 'get', url: '/movements' }, 'demo');
  if (outcome.kind !== 'reply') throw new Error(outcome.message);
  return (outcome.reply.body as { data: Movement[] }).data;
}

const movementSummary = (m: Movement) => ({
  kind: m.kind,
  status: m.status,
  renter: m.renter?.id ?? null,
  lines: (m.lines ?? []).map((l) => [l.item_id, l.quantity]),
});

function toasts() {
  return useToastStore.getState().toasts.map(({ kind, message }) => [kind, message]);
}

/** Posting requests the demo backend saw, counted through its handler. */
function countPostings() {
  const handle = demoBackend.handle.bind(demoBackend);
  const posts: unknown[] = [];
  const spy = vi.spyOn(demoBackend, 'handle').mockImplementation((request, base) => {
    if (request.method?.toLowerCase() === 'post' && request.url === '/kiosk/movements') posts.push(request.body);
    return handle(request, base);
  });
  return { posts, spy, handle };
}

/** The demo backend gets no POST /kiosk/movements through for the first `n` tries: a transport failure. */
function dropPostings(n: number, only?: (body: { kind?: string }) => boolean) {
  const { posts, spy, handle } = countPostings();
  let dropped = 0;
  spy.mockImplementation((request, base): DemoOutcome => {
    const body = request.body as { kind?: string };
    if (request.method?.toLowerCase() === 'post' && request.url === '/kiosk/movements' && (!only || only(body)) && dropped < n) {
      dropped += 1;
      posts.push(request.body);
      return { kind: 'unhandled', message: 'Network Error' };
    }
    if (request.method?.toLowerCase() === 'post' && request.url === '/kiosk/movements') posts.push(request.body);
    return handle(request, base);
  });
  return posts;
}

function fill(result: { current: ReturnType<typeof useCheckoutFlow> }, candidates: BasketCandidate[]) {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  for (const candidate of candidates) {
    act(() => result.current.addToCart(candidate));
    act(() => vi.advanceTimersByTime(300));
  }
  vi.useRealTimers();
}

/** Posts the basket and waits until the posting and its outcome handling are over. */
async function post(result: { current: ReturnType<typeof useCheckoutFlow> }) {
  await act(async () => {
    await result.current.rentalMutation.mutateAsync().catch(() => undefined);
  });
}

describe('addToCart', () => {
  it('ignores the same thing again within 250 ms and counts it after', () => {
    vi.useFakeTimers();
    const { result } = renderFlow();
    act(() => result.current.addToCart(TALKIE));
    act(() => vi.advanceTimersByTime(249));
    act(() => result.current.addToCart(TALKIE));
    act(() => result.current.addToCart(GAFFER));
    expect(result.current.cart.map((l) => [l.name, l.quantity])).toEqual([['Talkie festival', 1], ['Rouleau gaffer', 1]]);
    act(() => vi.advanceTimersByTime(51));
    act(() => result.current.addToCart(TALKIE));
    expect(result.current.cart[0].quantity).toBe(2);
  });

  it('keeps a unit at one line of quantity 1 however often it is added', () => {
    vi.useFakeTimers();
    const { result } = renderFlow();
    for (let i = 0; i < 3; i += 1) {
      act(() => result.current.addToCart(UNIT));
      act(() => vi.advanceTimersByTime(300));
    }
    expect(result.current.cart).toEqual([expect.objectContaining({ item_id: 101, item_variant_id: 7, quantity: 1, serial_number: 'SN-7' })]);
  });

  it('sets quantities, removes lines and resets basket and search', () => {
    const { result } = renderFlow();
    fill(result, [TALKIE, UNIT]);
    act(() => result.current.handleUpdateQuantity(102, 4));
    act(() => result.current.setScanSearch('talk'));
    act(() => result.current.handleRemoveItem(101, 7));
    expect(result.current.cart.map((l) => [l.item_id, l.quantity])).toEqual([[102, 4]]);
    act(() => result.current.reset());
    expect(result.current.cart).toEqual([]);
    expect(result.current.scanSearch).toBe('');
  });

  it.each([
    ['rental with renter', 'rental', CUISINE, true],
    ['rental without renter', 'rental', null, false],
    ['sale without renter', 'sale', null, true],
    ['consumption without renter', 'consumption', null, true],
  ] as const)('canCheckout: %s', (_label, kind, renter, can) => {
    const { result } = renderFlow({ kind, renter });
    expect(result.current.canCheckout).toBe(false);
    fill(result, [TALKIE]);
    expect(result.current.canCheckout).toBe(can);
  });
});

describe('item search', () => {
  it('searches 250 ms after the last change, expands synonyms, and reuses a repeated query from the cache', async () => {
    useSettingsStore.setState({ searchSynonyms: 'gaffer: scotch, tape' });
    const { spy } = countPostings();
    const searches = () => spy.mock.calls.filter(([r]) => r.url === '/kiosk/search').map(([r]) => (r.params as { q: string }).q);
    const { result } = renderFlow();
    await waitFor(() => expect(result.current.searchResults).toHaveLength(3));
    expect(searches()).toEqual(['*']);

    act(() => result.current.setScanSearch('Scot'));
    act(() => result.current.setScanSearch(' Scotch '));
    expect(result.current.isSearching).toBe(true);
    await waitFor(() => expect(result.current.searchResults.map((r) => r.name)).toEqual(['Rouleau gaffer']));
    expect(result.current.isSearching).toBe(false);
    expect(searches()).toEqual(['*', 'Scotch', 'gaffer', 'scotch', 'tape']);

    act(() => result.current.setScanSearch(''));
    await waitFor(() => expect(result.current.searchResults).toHaveLength(3));
    act(() => result.current.setScanSearch('Scotch'));
    await waitFor(() => expect(result.current.searchResults).toHaveLength(1));
    expect(searches()).toHaveLength(5);
  });
});

describe('item search failures', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('shows no results and no message when the search still fails after three retries', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fetchMock = vi.fn(async () => new Response('{}', { status: 500 }));
    vi.stubGlobal('fetch', fetchMock);
    setConfigSource(() => ({ apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: 't' }));
    const { result } = renderFlow();
    await act(() => vi.advanceTimersByTimeAsync(8000));
    await waitFor(() => expect(result.current.isSearching).toBe(false));
    expect(fetchMock).toHaveBeenCalledTimes(4);
    expect(result.current.searchResults).toEqual([]);
    expect(toasts()).toEqual([]);
  });
});

describe('posting on the demo backend', () => {
  it('splits consumables off a rental: two movements, rental first, status sent as draft, then success, refresh and activity', async () => {
    const { result, onSuccess, refreshed } = renderFlow();
    fill(result, [TALKIE, TALKIE, GAFFER]);
    await post(result);
    expect(demoMovements().slice(0, 2).reverse().map(movementSummary)).toEqual([
      { kind: 'rental', status: 'draft', renter: 2, lines: [[102, 2]] },
      { kind: 'consumption', status: 'draft', renter: 2, lines: [[103, 1]] },
    ]);
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith('Emprunt validé !', 'Pour Equipe Cuisine');
    expect(refreshed()).toBe(true);
    expect(useActivityStore.getState().entries).toEqual([
      expect.objectContaining({ type: 'checkout', label: 'Emprunt — Equipe Cuisine', detail: 'Talkie festival ×2, Rouleau gaffer ×1' }),
    ]);
    // The caller clears the basket (the cockpit's success overlay).
    expect(result.current.cart).toHaveLength(2);
  });

  it.each([
    ['the split off', 'rental', CUISINE, false, { kind: 'rental', status: 'ongoing', renter: 2, lines: [[102, 1], [103, 1]] }, 'Pour Equipe Cuisine'],
    ['a sale without renter', 'sale', null, true, { kind: 'sale', status: 'ongoing', renter: null, lines: [[102, 1], [103, 1]] }, 'Pour '],
  ] as const)('posts one movement with %s', async (_label, kind, renter, split, movement, subMessage) => {
    useSettingsStore.setState({ initialRentalStatus: 'ongoing', autoSplitConsumptionFromRental: split });
    const before = demoMovements().length;
    const { result, onSuccess } = renderFlow({ kind, renter });
    fill(result, [TALKIE, GAFFER]);
    await post(result);
    expect(demoMovements()).toHaveLength(before + 1);
    expect(movementSummary(demoMovements()[0])).toEqual(movement);
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith('Emprunt validé !', subMessage);
  });

  it('refuses a basket holding an invalid quantity without posting anything', async () => {
    const { posts } = countPostings();
    const { result, onSuccess } = renderFlow();
    fill(result, [TALKIE, GAFFER]);
    act(() => result.current.handleUpdateQuantity(103, 0));
    await post(result);
    expect(posts).toEqual([]);
    expect(toasts()).toEqual([['error', "Quantité invalide pour Rouleau gaffer — impossible de valider l'emprunt."]]);
    expect(onSuccess).not.toHaveBeenCalled();
  });

  it('shows a refusal after the second attempt and keeps the basket', async () => {
    const { posts } = countPostings();
    const { result, onSuccess, refreshed } = renderFlow({ kind: 'sale' });
    fill(result, [GHOST]);
    await post(result);
    expect(posts).toHaveLength(2);
    expect(toasts()).toEqual([['error', 'Item 999 not found']]);
    expect(result.current.cart.map((l) => l.item_id)).toEqual([999]);
    expect(onSuccess).not.toHaveBeenCalled();
    expect(refreshed()).toBe(false);
    expect(useActivityStore.getState().entries).toEqual([]);
  });

  it('keeps the accepted half of a split whose second half is refused, and posts it only once', async () => {
    const { posts } = countPostings();
    const { result, onSuccess, refreshed } = renderFlow();
    fill(result, [TALKIE, GHOST]);
    await post(result);
    expect(posts.map((b) => (b as { kind: string }).kind)).toEqual(['rental', 'consumption', 'consumption']);
    expect(movementSummary(demoMovements()[0])).toEqual({ kind: 'rental', status: 'draft', renter: 2, lines: [[102, 1]] });
    expect(toasts()).toEqual([['error', 'Item 999 not found']]);
    expect(onSuccess).not.toHaveBeenCalled();
    // The rental went through: it leaves the basket, so another try cannot post it again.
    expect(result.current.cart.map((l) => l.item_id)).toEqual([999]);
    expect(refreshed()).toBe(true);
    expect(useActivityStore.getState().entries).toEqual([
      expect.objectContaining({ type: 'checkout', label: 'Emprunt — Equipe Cuisine', detail: 'Talkie festival ×1' }),
    ]);
  });
});

describe('posting without a reply', () => {
  beforeEach(() => {
    host = installFakeHost(sql.handlers);
  });

  /** The queue's rows; none before the queue first opened its database. */
  function queued() {
    let rows: Record<string, unknown>[] = [];
    try {
      rows = sql.query('offline_queue.db', 'SELECT id, url, method, data, headers, retry_count, max_retries, status, summary FROM request_queue ORDER BY timestamp');
    } catch {
      return [];
    }
    return rows.map((row) => ({
      ...row,
      data: JSON.parse(String(row.data)) as unknown,
      headers: JSON.parse(String(row.headers)) as Record<string, string>,
      summary: JSON.parse(String(row.summary)) as unknown,
    }));
  }

  it('queues the movement with its write key after the second attempt, and reports an offline success', async () => {
    const before = queued().length;
    const posts = dropPostings(2);
    const { result, onSuccess, refreshed } = renderFlow({ kind: 'sale', renter: null });
    fill(result, [TALKIE]);
    await post(result);
    expect(posts).toHaveLength(2);
    const rows = queued().slice(before);
    expect(rows).toEqual([
      {
        id: expect.any(String),
        url: '/kiosk/movements',
        method: 'POST',
        data: { kind: 'sale', renter_id: null, lines: [{ item_id: 102, quantity: 1 }], status: 'draft' },
        headers: { 'Idempotency-Key': expect.stringMatching(/^[0-9a-f-]{36}$/) },
        retry_count: 0,
        max_retries: 3,
        status: 'pending',
        summary: { kind: 'sale', renterName: '', lines: [{ name: 'Talkie festival', quantity: 1 }] },
      },
    ]);
    expect(toasts()).toEqual([['warning', "Hors ligne — emprunt mis en file d'attente"]]);
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith('Emprunt validé (hors ligne) !', 'Pour ');
    // Shown at once as waiting for its queued write; the stock counts are asked again.
    expect(refreshed()).toBe(true);
    expect(useActivityStore.getState().entries).toEqual([
      expect.objectContaining({ type: 'checkout', detail: 'Talkie festival ×1', queued: { [String((rows[0] as { id?: unknown } | undefined)?.id)]: 'waiting' } }),
    ]);
  });

  it('queues only the half of a split that the service did not accept', async () => {
    const before = queued().length;
    dropPostings(2, (body) => body.kind === 'consumption');
    const { result, onSuccess } = renderFlow();
    fill(result, [TALKIE, GAFFER]);
    await post(result);
    expect(movementSummary(demoMovements()[0])).toMatchObject({ kind: 'rental', lines: [[102, 1]] });
    expect(queued().slice(before).map((r) => r.data)).toEqual([
      { kind: 'consumption', renter_id: 2, lines: [{ item_id: 103, quantity: 1 }], status: 'draft' },
    ]);
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith('Emprunt validé (hors ligne) !', 'Pour Equipe Cuisine');
  });

  it('says so and keeps the basket when the queue cannot store the movement', async () => {
    sql.breakCommand('sql_execute', 'disk I/O error');
    try {
      dropPostings(2);
      const { result, onSuccess } = renderFlow();
      fill(result, [TALKIE]);
      await post(result);
      expect(toasts()).toEqual([['error', "Impossible d'enregistrer l'emprunt"]]);
      expect(onSuccess).not.toHaveBeenCalled();
      expect(result.current.cart).toHaveLength(1);
    } finally {
      sql.breakCommand('sql_execute', null);
    }
  });
});

/** The host's HTTP service, for real: HTTPS to the stand-in, its test CA trusted. */
function httpsThroughHost(ca: Buffer) {
  return createFakeHttpService(
    (request: FakeHttpRequest) =>
      new Promise<FakeHttpReply>((resolve, reject) => {
        const outgoing = httpsRequest(request.url, { method: request.method, headers: request.headers, ca }, (reply) => {
          const chunks: Buffer[] = [];
          reply.on('data', (chunk: Buffer) => chunks.push(chunk));
          reply.on('end', () =>
            resolve({ status: reply.statusCode ?? 0, statusText: reply.statusMessage ?? '', body: Buffer.concat(chunks).toString('utf8') }),
          );
          reply.on('error', reject);
        });
        outgoing.on('error', reject);
        outgoing.end(request.body ?? undefined);
      }),
  );
}

describe('posting over HTTPS to the stand-in', () => {
  let standIn: StandIn;
  let http: ReturnType<typeof httpsThroughHost>;

  beforeAll(async () => {
    standIn = await startStandIn({ port: 0 });
    http = httpsThroughHost(readFileSync(standIn.caFile ?? ''));
  }, 30_000);

  afterAll(async () => {
    await standIn?.close();
  });

  beforeEach(() => {
    standIn.backend.seed();
    standIn.faults.queued.length = 0;
    standIn.faults.ledger.length = 0;
    for (const kind of Object.keys(standIn.faults.injected) as Array<keyof typeof standIn.faults.injected>) standIn.faults.injected[kind] = 0;
    http.requests.length = 0;
    host = installFakeHost({ ...sql.handlers, ...http.handlers });
    setConfigSource(() => ({ apiBaseUrl: standIn.apiUrl, apiToken: 'tok' }));
  });

  const postings = () => http.requests.filter((r) => r.method === 'POST' && r.url.endsWith('/kiosk/movements'));
  const keyOf = (r: FakeHttpRequest) => r.headers['Idempotency-Key'];
  const standInMovements = () => {
    const outcome = standIn.backend.handle({ method: 'get', url: '/movements' }, 'stand-in');
    if (outcome.kind !== 'reply') throw new Error(outcome.message);
    return (outcome.reply.body as { data: Movement[] }).data.map(movementSummary);
  };

  it('posts the two movements of a split, each with its own write key', async () => {
    const { result, onSuccess } = renderFlow();
    fill(result, [TALKIE, GAFFER]);
    await post(result);
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith('Emprunt validé !', 'Pour Equipe Cuisine');
    const keys = postings().map(keyOf);
    expect(keys).toEqual([expect.stringMatching(/^[0-9a-f-]{36}$/), expect.stringMatching(/^[0-9a-f-]{36}$/)]);
    expect(keys[0]).not.toBe(keys[1]);
    expect(standInMovements().slice(0, 2).map((m) => m.kind)).toEqual(['consumption', 'rental']);
  });

  it('retries a refused movement once with the same key, then shows the refusal', async () => {
    const { result } = renderFlow({ kind: 'sale' });
    fill(result, [GHOST]);
    await post(result);
    const attempts = postings();
    expect(attempts).toHaveLength(2);
    expect(keyOf(attempts[1])).toBe(keyOf(attempts[0]));
    expect(toasts()).toEqual([['error', 'Item 999 not found']]);
  });

  it.each([
    ['a sale', 'sale', null, [TALKIE], [['sale', [[102, 1]]]]],
    ['a split rental', 'rental', CUISINE, [TALKIE, GAFFER], [['rental', [[102, 1]]], ['consumption', [[103, 1]]]]],
  ] as const)(
    'creates %s exactly once when the reply to an applied write is lost twice, queued and replayed',
    async (_label, kind, renter, candidates, expected) => {
      await offlineQueue.clear();
      standIn.faults.queued.push({ kind: 'cut' }, { kind: 'cut' });
      const before = standInMovements().length;
      const { result, onSuccess } = renderFlow({ kind, renter });
      fill(result, [...candidates]);
      await post(result);

      expect(standIn.faults.injected.cut).toBe(2);
      expect(onSuccess).toHaveBeenCalledExactlyOnceWith('Emprunt validé (hors ligne) !', `Pour ${renter?.name ?? ''}`);
      const attempts = postings();
      expect(attempts).toHaveLength(2);
      expect(keyOf(attempts[1])).toBe(keyOf(attempts[0]));
      const queuedKeys = (await offlineQueue.getPending()).map((row) => (row.headers as Record<string, string>)['Idempotency-Key']);
      expect(queuedKeys).toHaveLength(expected.length);
      expect(queuedKeys[0]).toBe(keyOf(attempts[0]));

      await offlineQueue.processQueue();
      expect(await offlineQueue.getPending()).toEqual([]);
      const created = standInMovements().slice(0, standInMovements().length - before).reverse();
      expect(created.map((m) => [m.kind, m.lines])).toEqual(expected);
      expect(standIn.faults.ledger.filter((entry) => entry.path.endsWith('/kiosk/movements')).map((entry) => entry.key)).toEqual(queuedKeys);
    },
  );

  it('queues a movement the service could not be reached for, with the key of its attempts, and the replay creates it once', async () => {
    await offlineQueue.clear();
    const closed = await startStandIn({ port: 0 });
    const unreachable = closed.apiUrl;
    await closed.close();
    setConfigSource(() => ({ apiBaseUrl: unreachable, apiToken: 'tok' }));

    const { result, onSuccess } = renderFlow({ kind: 'sale', renter: null });
    fill(result, [TALKIE]);
    const before = standInMovements().length;
    await post(result);
    const attempts = postings();
    expect(attempts).toHaveLength(2);
    expect(keyOf(attempts[1])).toBe(keyOf(attempts[0]));
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith('Emprunt validé (hors ligne) !', 'Pour ');
    const [row] = await offlineQueue.getPending();
    expect(row.headers).toEqual({ 'Idempotency-Key': keyOf(attempts[0]) });

    setConfigSource(() => ({ apiBaseUrl: standIn.apiUrl, apiToken: 'tok' }));
    await offlineQueue.processQueue();
    expect(await offlineQueue.getPending()).toEqual([]);
    expect(keyOf(postings().at(-1) as FakeHttpRequest)).toBe(keyOf(attempts[0]));
    expect(standInMovements()).toHaveLength(before + 1);
    expect(standInMovements()[0]).toEqual({ kind: 'sale', status: 'draft', renter: null, lines: [[102, 1]] });
  });
});
