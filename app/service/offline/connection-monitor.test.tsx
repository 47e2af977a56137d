import { notifyManager, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../config/app-store';
import { useConfigStore } from '../../config/config-store';
import { changeLanguage, initI18n } from '../../i18n/i18n';
import { useToastStore } from '../../ui/toast';
import { testConnection } from '../connection-test';
import { createKioskQueryClient, queryKeys } from '../query-client';
import { connectionStatusOf, useConnectionMonitor } from './connection-monitor';
import { offlineQueue, type QueueStats } from './offline-queue';

vi.mock('../connection-test', () => ({ testConnection: vi.fn() }));

let stats: QueueStats;
let reachable: boolean;
let heldUntil: number;

function setStats(pending: number, extra: Partial<QueueStats> = {}) {
  stats = { pending, failed: 0, conflicts: 0, total: pending, ...extra };
}

function renderMonitor() {
  const client = createKioskQueryClient();
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  const rendered = renderHook(() => useConnectionMonitor(), { wrapper });
  return { ...rendered, client };
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const toasts = () => useToastStore.getState().toasts.map(({ kind, message }) => [kind, message]);

// The query cache tells its observers at once instead of on a timer of its own.
notifyManager.setScheduler((callback) => callback());

beforeEach(() => {
  vi.useFakeTimers();
  initI18n('fr');
  changeLanguage('fr');
  useToastStore.setState({ toasts: [] });
  setStats(0);
  reachable = true;
  vi.mocked(testConnection).mockReset();
  vi.mocked(testConnection).mockImplementation(async () => ({ ok: reachable, reachable }));
  vi.spyOn(offlineQueue, 'getStats').mockImplementation(async () => stats);
  vi.spyOn(offlineQueue, 'processQueue').mockImplementation(async () => {});
  // The queue's hold on replays, afresh for each case; no spread unless a case asks.
  heldUntil = 0;
  vi.spyOn(offlineQueue, 'holdReplays').mockImplementation((until) => void (heldUntil = Math.max(heldUntil, until)));
  vi.spyOn(offlineQueue, 'replayDelay').mockImplementation(() => Math.max(0, heldUntil - Date.now()));
  vi.spyOn(Math, 'random').mockReturnValue(0);
  useConfigStore.setState({ isConfigured: true });
  useAppStore.setState({ isOnline: true });
});

afterEach(() => {
  vi.useRealTimers();
});

it.each([
  [false, 0, 'offline'],
  [false, 3, 'offline'],
  [true, 0, 'online'],
  [true, 2, 'pending'],
] as const)('online %s with %i pending is %s', (online, pending, status) => {
  expect(connectionStatusOf(online, pending)).toBe(status);
});

describe('probe', () => {
  it('probes at once and every 30 s while configured, and records whether the service answered', async () => {
    reachable = false;
    const { result, unmount } = renderMonitor();
    await advance(0);
    expect(testConnection).toHaveBeenCalledTimes(1);
    expect(result.current.connectionStatus).toBe('offline');

    reachable = true;
    await advance(29_999);
    expect(testConnection).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(testConnection).toHaveBeenCalledTimes(2);
    expect(result.current.connectionStatus).toBe('online');

    act(() => useConfigStore.setState({ isConfigured: false }));
    await advance(60_000);
    expect(testConnection).toHaveBeenCalledTimes(2);
    expect(useAppStore.getState().isOnline).toBe(true);
    unmount();
  });

  it('neither probes nor syncs an unconfigured kiosk; the dot keeps the start flag', async () => {
    useConfigStore.setState({ isConfigured: false });
    useAppStore.setState({ isOnline: false });
    setStats(2);
    const { result, unmount } = renderMonitor();
    await advance(60_000);
    expect(testConnection).not.toHaveBeenCalled();
    expect(offlineQueue.processQueue).not.toHaveBeenCalled();
    expect(result.current.connectionStatus).toBe('offline');
    unmount();
  });
});

describe('statistics and automatic sync', () => {
  it('shows two pending writes, syncs them, and turns green once the queue is empty', async () => {
    setStats(2, { conflicts: 1, failed: 1 });
    // The first run finds another one under way; the next one empties the queue.
    vi.mocked(offlineQueue.processQueue)
      .mockImplementationOnce(async () => {})
      .mockImplementation(async () => setStats(0, { conflicts: 1, failed: 1 }));
    const { result, unmount, client } = renderMonitor();
    await advance(0);
    expect(result.current).toMatchObject({ connectionStatus: 'pending', pendingCount: 2, conflictCount: 1, failedCount: 1, canSyncNow: true });
    await advance(5000);
    expect(offlineQueue.processQueue).toHaveBeenCalled();
    expect(result.current).toMatchObject({ connectionStatus: 'online', pendingCount: 0, canSyncNow: false });
    expect(client.getQueryData(queryKeys.offlineQueue.stats())).toEqual(stats);
    unmount();
  });

  it('reads the figures every 5 s, offline too', async () => {
    reachable = false;
    const { result, unmount } = renderMonitor();
    await advance(0);
    const reads = vi.mocked(offlineQueue.getStats).mock.calls.length;
    setStats(1);
    await advance(5000);
    expect(vi.mocked(offlineQueue.getStats).mock.calls.length).toBe(reads + 1);
    expect(result.current.pendingCount).toBe(1);
    unmount();
  });

  it('syncs every 5 s while writes wait, and stops once the service is gone', async () => {
    setStats(1);
    const { unmount } = renderMonitor();
    await advance(0);
    const runs = () => vi.mocked(offlineQueue.processQueue).mock.calls.length;
    const first = runs();
    expect(first).toBeGreaterThanOrEqual(1);
    await advance(10_000);
    expect(runs()).toBe(first + 2);
    act(() => useAppStore.setState({ isOnline: false }));
    reachable = false;
    await advance(20_000);
    expect(runs()).toBe(first + 2);
    unmount();
  });

  it('syncs when the web view reports the network back, once the service is reachable', async () => {
    const { unmount } = renderMonitor();
    await advance(0);
    expect(offlineQueue.processQueue).not.toHaveBeenCalled();
    act(() => useAppStore.setState({ isOnline: false }));
    await act(async () => window.dispatchEvent(new Event('online')));
    expect(offlineQueue.processQueue).not.toHaveBeenCalled();
    act(() => useAppStore.setState({ isOnline: true }));
    await act(async () => window.dispatchEvent(new Event('online')));
    expect(offlineQueue.processQueue).toHaveBeenCalledTimes(1);
    unmount();
  });
});

describe('the truth from the first second', () => {
  it('claims neither the service nor a sync before the first probe has found it', async () => {
    setStats(2);
    let answer: (reachable: boolean) => void = () => {};
    vi.mocked(testConnection).mockImplementationOnce(
      () => new Promise((done) => (answer = (found) => done({ ok: found, reachable: found }))),
    );
    const { result, unmount } = renderMonitor();
    await advance(4000);
    expect(result.current).toMatchObject({ connectionStatus: 'offline', pendingCount: 2, canSyncNow: false });
    expect(offlineQueue.processQueue).not.toHaveBeenCalled();
    await act(async () => answer(true));
    expect(result.current).toMatchObject({ connectionStatus: 'pending', canSyncNow: true });
    unmount();
  });

  it('spreads the first replay after an outage over a few seconds, then syncs as usual', async () => {
    reachable = false;
    setStats(1);
    const { result, unmount } = renderMonitor();
    await advance(0);
    expect(result.current.connectionStatus).toBe('offline');
    vi.mocked(Math.random).mockReturnValue(0.6);
    reachable = true;
    await advance(30_000);
    expect(result.current.connectionStatus).toBe('pending');
    await advance(2999);
    expect(offlineQueue.processQueue).not.toHaveBeenCalled();
    await advance(1);
    expect(offlineQueue.processQueue).toHaveBeenCalledTimes(1);
    unmount();
  });
});

describe('manual sync', () => {
  it.each([
    ['nothing left', () => setStats(0), ['success', 'Synchronisation terminée']],
    ['one write left', () => setStats(1), ['warning', 'Synchronisation incomplète (1 en attente)']],
  ] as const)('with %s', async (_case, after, toast) => {
    useAppStore.setState({ isOnline: true });
    vi.mocked(offlineQueue.processQueue).mockImplementation(async () => after());
    const { result, unmount } = renderMonitor();
    await advance(0);
    await act(() => result.current.handleSyncNow());
    expect(toasts()).toEqual([toast]);
    expect(result.current.isSyncingQueue).toBe(false);
    unmount();
  });

  it('refuses while offline and replays nothing', async () => {
    reachable = false;
    const { result, unmount } = renderMonitor();
    await advance(0);
    await act(() => result.current.handleSyncNow());
    expect(toasts()).toEqual([['error', 'Synchronisation indisponible hors ligne']]);
    expect(offlineQueue.processQueue).not.toHaveBeenCalled();
    unmount();
  });

  it('reports a failed run and logs it', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(offlineQueue.processQueue).mockRejectedValue(new Error('database is locked'));
    const { result, unmount } = renderMonitor();
    await advance(0);
    await act(() => result.current.handleSyncNow());
    expect(toasts()).toEqual([['error', 'Échec de la synchronisation']]);
    expect(log).toHaveBeenCalledWith('Failed to process offline queue:', expect.any(Error));
    expect(result.current.isSyncingQueue).toBe(false);
    unmount();
  });

  it('shows the sync as running while the queue replays', async () => {
    let finish: () => void = () => {};
    vi.mocked(offlineQueue.processQueue).mockImplementation(() => new Promise<void>((done) => (finish = done)));
    const { result, unmount } = renderMonitor();
    await advance(0);
    let sync: Promise<void> = Promise.resolve();
    act(() => {
      sync = result.current.handleSyncNow();
    });
    expect(result.current.isSyncingQueue).toBe(true);
    await act(async () => {
      finish();
      await sync;
    });
    expect(result.current.isSyncingQueue).toBe(false);
    unmount();
  });
});
