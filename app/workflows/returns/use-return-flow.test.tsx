import { QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../../i18n/i18n';
import { setConfigSource } from '../../service/api-client';
import { toOpenRental } from '../../service/movements-api';
import { offlineQueue } from '../../service/offline/offline-queue';
import { createKioskQueryClient, queryKeys } from '../../service/query-client';
import {
  createFakeHttpService,
  createFakeSqlService,
  installFakeHost,
  type FakeHost,
  type FakeHttpReply,
  type FakeHttpRequest,
  type FakeSqlService,
} from '../../service/testing/fake-host';
import type { Movement, OpenRental } from '../../service/types';
import { useToastStore } from '../../ui/toast';
import { useActivityStore } from '../rentals/activity-store';
import { useReturnFlow, type ReturnFlowOptions } from './use-return-flow';

const BASE = 'https://app.ledrona.ch/api/v1';

type Answer = FakeHttpReply | 'no-reply';
let sql: FakeSqlService;
let host: FakeHost;
let sent: FakeHttpRequest[];
/** Answers by request, in order; movements lists answer from `movements`. */
let returnAnswers: Answer[];
let movements: Movement[];
/** Status of the movements lists; anything but 200 fails the load, 0 gets no reply. */
let listStatus: number;

function movement(id: number, lines: Array<[number, number, boolean?, number?]>): Movement {
  return {
    id,
    uuid: `mov-${id}`,
    kind: 'rental',
    status: 'ongoing',
    note: null,
    expected_return_at: null,
    created_at: '2026-12-01T10:00:00Z',
    lines: lines.map(([item_id, quantity, is_consumable = false, returned_quantity = 0]) => ({
      item_id,
      quantity,
      returned_quantity,
      lost_quantity: 0,
      name: `Outil ${item_id}`,
      is_consumable,
    })),
  };
}

async function answer(request: FakeHttpRequest): Promise<FakeHttpReply> {
  const url = new URL(request.url);
  if (url.pathname.endsWith('/movements')) {
    if (listStatus === 0) throw new Error('Connection refused');
    if (listStatus !== 200) return { status: listStatus, body: '{}' };
    const status = url.searchParams.get('status');
    const data = movements.filter((m) => m.status === status || (status === 'ongoing' && m.status === 'ongoing'));
    return { status: 200, body: JSON.stringify({ data: status === 'ongoing' ? data : [] }) };
  }
  const next = returnAnswers.shift() ?? { status: 200, body: '{"data":{}}' };
  if (next === 'no-reply') throw new Error('Connection refused');
  return next;
}

function returnRequests() {
  return sent.filter((r) => r.url.includes('/return-lines'));
}

beforeAll(async () => {
  initI18n('fr');
  sql = await createFakeSqlService();
  const http = createFakeHttpService(answer);
  sent = http.requests;
  host = installFakeHost({ ...sql.handlers, ...http.handlers });
  setConfigSource(() => ({ apiBaseUrl: BASE, apiToken: 'tok' }));
});

afterAll(() => host.uninstall());

beforeEach(async () => {
  sql.breakCommand('sql_execute', null);
  await offlineQueue.clear();
  sent.length = 0;
  returnAnswers = [];
  movements = [];
  listStatus = 200;
  useToastStore.setState({ toasts: [] });
  useActivityStore.setState({ entries: [] });
});

function setup(renter: ReturnFlowOptions['renter'] = { name: 'Ana' }, keptOpenRentals: OpenRental[] = []) {
  const onSuccess = vi.fn();
  const client = createKioskQueryClient();
  client.setQueryData(queryKeys.openRentals(), keptOpenRentals);
  client.setQueryData(queryKeys.kiosk.searchPlain('outil'), []);
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  const hook = renderHook(() => useReturnFlow({ renter, onSuccess }), { wrapper });
  // The open rentals and the available quantities are asked again.
  const refreshed = () =>
    [queryKeys.openRentals(), queryKeys.kiosk.searchPlain('outil')].map((key) => client.getQueryState(key)?.isInvalidated);
  return { hook, onSuccess, refreshed };
}

/** A return stored in the offline queue, as the flow stores one. */
function queueReturn(rental: number, lines: Array<[number, number, number?]>) {
  return offlineQueue.enqueue({
    url: `/kiosk/movements/mov-${rental}/return-lines`,
    method: 'POST',
    data: { lines: lines.map(([item_id, quantity, lost_quantity = 0]) => ({ item_id, quantity, lost_quantity, damaged_quantity: 0, sold_quantity: 0, note: null })) },
    headers: {},
    retryCount: 0,
    maxRetries: 3,
    status: 'pending',
  });
}

function toasts(kind: string) {
  return useToastStore
    .getState()
    .toasts.filter((t) => t.kind === kind)
    .map((t) => t.message);
}

async function loadAndSelect(hook: ReturnType<typeof setup>['hook']) {
  await act(() => hook.result.current.loadRentals(3));
  expect(hook.result.current.selectedRental).not.toBeNull();
}

describe('loading', () => {
  it.each([
    { case: 'no rental', list: [], selected: null, message: 'Aucun emprunt en cours.', shown: 0 },
    { case: 'one rental is selected at once', list: [movement(1, [[10, 2]])], selected: 1, message: '', shown: 1 },
    { case: 'two rentals wait for a choice', list: [movement(1, [[10, 1]]), movement(2, [[11, 1]])], selected: null, message: '', shown: 2 },
  ])('$case', async ({ list, selected, message, shown }) => {
    movements = list;
    const { hook } = setup();
    await act(() => hook.result.current.loadRentals(3));
    expect(hook.result.current.rentals).toHaveLength(shown);
    expect(hook.result.current.selectedRental?.id ?? null).toBe(selected);
    expect(hook.result.current.noRentalsMessage).toBe(message);
    expect(hook.result.current.isLoadingRentals).toBe(false);
    if (selected !== null) {
      expect(hook.result.current.returnStates).toMatchObject([{ item_id: 10, total_quantity: 2, returned_quantity: 2, kept_quantity: 0 }]);
    }
  });

  it('counts returns waiting in the queue: what they give back is not offered again', async () => {
    movements = [movement(1, [[10, 3], [11, 2, false, 1]]), movement(2, [[12, 1]])];
    await queueReturn(1, [[10, 1, 1], [11, 0]]);
    await queueReturn(2, [[12, 1]]);
    const { hook } = setup();
    await act(() => hook.result.current.loadRentals(3));
    // Rental 2 has nothing left out; rental 1, alone, is opened with what is still out.
    expect(hook.result.current.rentals.map((r) => [r.id, r.queuedReturn])).toEqual([[1, true]]);
    expect(hook.result.current.returnStates.map((s) => [s.item_id, s.total_quantity])).toEqual([
      [10, 1],
      [11, 1],
    ]);
  });

  it('shows a failed load as the message', async () => {
    listStatus = 500;
    const { hook } = setup();
    await act(() => hook.result.current.loadRentals(3));
    expect(hook.result.current.noRentalsMessage).toBe('Erreur serveur (500)');
    expect(hook.result.current.rentals).toEqual([]);
  });

  it.each([
    ['without a reply, the kept open rentals of the renter stand in', 0, [1], ''],
    ['a refusal does not fall back on them', 500, [], 'Erreur serveur (500)'],
  ])('%s', async (_case, status, shown, message) => {
    listStatus = status;
    const ofRenter = (id: number, renterId: number) => ({ ...toOpenRental(movement(id, [[10, 1]])), renter: { id: renterId, uuid: `r-${renterId}`, name: `R${renterId}` } });
    const { hook } = setup({ name: 'Ana' }, [ofRenter(1, 3), ofRenter(2, 4)]);
    await act(() => hook.result.current.loadRentals(3));
    expect(hook.result.current.rentals.map((r) => r.id)).toEqual(shown);
    expect(hook.result.current.noRentalsMessage).toBe(message);
  });

  it('returns offline from the kept open rentals: the return is queued with its key', async () => {
    listStatus = 0;
    returnAnswers = ['no-reply', 'no-reply'];
    const kept = { ...toOpenRental(movement(7, [[10, 2]])), renter: { id: 3, uuid: 'r-3', name: 'Ana' } };
    const { hook, onSuccess } = setup({ name: 'Ana' }, [kept]);
    await loadAndSelect(hook);
    await act(() => hook.result.current.returnMutation.mutateAsync());
    const [row] = sql.query('offline_queue.db', "SELECT url, headers FROM request_queue WHERE url LIKE '%mov-7%'");
    expect(row?.url).toBe('/kiosk/movements/mov-7/return-lines');
    expect(JSON.parse(String(row?.headers))).toEqual({ 'Idempotency-Key': returnRequests()[0]?.headers['Idempotency-Key'] });
    expect(onSuccess).toHaveBeenCalledWith('Retour validé (hors ligne) !', 'Pour Ana');
  });

  it('drops a load answered after a reset', async () => {
    movements = [movement(1, [[10, 1]])];
    const { hook } = setup();
    let loading: Promise<void> = Promise.resolve();
    act(() => {
      loading = hook.result.current.loadRentals(3);
      hook.result.current.reset();
    });
    await act(() => loading);
    expect(hook.result.current.rentals).toEqual([]);
    expect(hook.result.current.selectedRental).toBeNull();
  });
});

describe('posting', () => {
  it('sends the states with a write key, then reports, refreshes and records the note', async () => {
    movements = [movement(1, [[10, 3], [20, 5, true]])];
    const { hook, onSuccess, refreshed } = setup();
    await loadAndSelect(hook);
    act(() => {
      hook.result.current.handleUpdateState(0, 'returned_quantity', 1);
      hook.result.current.handleUpdateState(0, 'kept_quantity', 2);
      hook.result.current.handleUpdateState(0, 'damage_note', 'rayure');
      hook.result.current.setReturnNote('Rendu en retard');
    });
    expect(hook.result.current.isPartialReturn).toBe(true);
    await act(() => hook.result.current.returnMutation.mutateAsync());

    const [request] = returnRequests();
    expect(request?.url).toBe(`${BASE}/kiosk/movements/mov-1/return-lines`);
    expect(request?.headers['Idempotency-Key']).toMatch(/^[0-9a-f-]{36}$/);
    expect(JSON.parse(request?.body ?? '')).toEqual({
      lines: [
        { item_id: 10, quantity: 1, lost_quantity: 0, damaged_quantity: 0, sold_quantity: 0, note: 'rayure' },
        { item_id: 20, quantity: 5, lost_quantity: 0, damaged_quantity: 0, sold_quantity: 0, note: null },
      ],
    });
    expect(onSuccess).toHaveBeenCalledWith('Retour validé !', 'Pour Ana');
    expect(refreshed()).toEqual([true, true]);
    expect(useActivityStore.getState().entries[0]).toEqual(
      expect.objectContaining({ type: 'return', label: 'Retour — Ana', detail: 'Outil 10 ×1, Outil 20 ×5 — Note : Rendu en retard' }),
    );
    expect(useActivityStore.getState().entries[0]).not.toHaveProperty('queued');
  });

  it('keeps the states after a refusal and shows the service message', async () => {
    movements = [movement(1, [[10, 1]])];
    const refusal = { status: 422, body: JSON.stringify({ message: 'Ligne déjà rendue' }) };
    returnAnswers = [refusal, refusal];
    const { hook, onSuccess } = setup();
    await loadAndSelect(hook);
    await act(() => hook.result.current.returnMutation.mutateAsync());
    expect(returnRequests()).toHaveLength(2);
    expect(toasts('error')).toEqual(['Ligne déjà rendue']);
    expect(onSuccess).not.toHaveBeenCalled();
    expect(hook.result.current.selectedRental?.id).toBe(1);
    expect(useActivityStore.getState().entries).toEqual([]);
  });

  it('queues the same write with the key of both attempts when the service cannot be reached', async () => {
    movements = [movement(1, [[10, 2]])];
    returnAnswers = ['no-reply', 'no-reply'];
    const { hook, onSuccess, refreshed } = setup();
    await loadAndSelect(hook);
    await act(() => hook.result.current.returnMutation.mutateAsync());

    const attempts = returnRequests();
    expect(attempts).toHaveLength(2);
    const key = attempts[0]?.headers['Idempotency-Key'];
    expect(attempts[1]?.headers['Idempotency-Key']).toBe(key);
    const [row] = sql.query('offline_queue.db', "SELECT id, url, method, data, headers, max_retries, status, summary FROM request_queue WHERE url LIKE '%mov-1%'");
    expect(row).toMatchObject({ url: '/kiosk/movements/mov-1/return-lines', method: 'POST', max_retries: 3, status: 'pending' });
    expect(JSON.parse(String(row?.summary))).toEqual({ kind: 'return', renterName: 'Ana', lines: [{ name: 'Outil 10', quantity: 2, lost: 0 }] });
    expect(JSON.parse(String(row?.headers))).toEqual({ 'Idempotency-Key': key });
    expect(JSON.parse(String(row?.data))).toEqual({ lines: [{ item_id: 10, quantity: 2, lost_quantity: 0, damaged_quantity: 0, sold_quantity: 0, note: null }] });
    expect(toasts('warning')).toEqual(["Hors ligne — retour mis en file d'attente"]);
    expect(onSuccess).toHaveBeenCalledWith('Retour validé (hors ligne) !', 'Pour Ana');
    // Shown at once, as waiting for the queued write, and counted by the lists.
    expect(useActivityStore.getState().entries).toEqual([
      expect.objectContaining({ type: 'return', label: 'Retour — Ana', detail: 'Outil 10 ×2', queued: { [String(row?.id)]: 'waiting' } }),
    ]);
    expect(refreshed()).toEqual([true, true]);
  });

  it('keeps the states when the queue cannot store the write', async () => {
    movements = [movement(2, [[10, 1]])];
    returnAnswers = ['no-reply', 'no-reply'];
    const { hook, onSuccess } = setup();
    await loadAndSelect(hook);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    sql.breakCommand('sql_execute', 'disk full');
    await act(() => hook.result.current.returnMutation.mutateAsync());
    expect(toasts('error')).toEqual(["Impossible d'enregistrer le retour"]);
    expect(onSuccess).not.toHaveBeenCalled();
    await waitFor(() => expect(hook.result.current.returnMutation.isPending).toBe(false));
    expect(hook.result.current.selectedRental?.id).toBe(2);
  });

  it('makes a new write key for each posting', async () => {
    movements = [movement(1, [[10, 1]])];
    returnAnswers = [{ status: 422, body: '{}' }, { status: 422, body: '{}' }];
    const { hook } = setup();
    await loadAndSelect(hook);
    await act(() => hook.result.current.returnMutation.mutateAsync());
    await act(() => hook.result.current.returnMutation.mutateAsync());
    const [first, retry, next] = returnRequests().map((r) => r.headers['Idempotency-Key']);
    expect(retry).toBe(first);
    expect(next).toBeDefined();
    expect(next).not.toBe(first);
  });
});
