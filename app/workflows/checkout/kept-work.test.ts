import { act, fireEvent, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS, useSettingsStore } from '../../config/settings-store';
import { WORK_STORAGE_KEY } from '../../config/storage-keys';
import { INPUT_REFRESH_MS, restoreKeptWork, useKeptWork } from './kept-work';

const stored = () => JSON.parse(localStorage.getItem(WORK_STORAGE_KEY) ?? 'null') as { state: Record<string, { savedAt: number; work: unknown }> } | null;
const anyWork = (work: unknown) => work;

beforeEach(() => {
  localStorage.clear();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
  vi.useFakeTimers({ now: new Date('2025-06-01T10:00:00Z') });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('kept work', () => {
  it('keeps each screen apart, follows each change, and forgets on null and when the screen goes', () => {
    const wizard = renderHook(() => useKeptWork('wizard', { step: 'items' }));
    const cockpit = renderHook(({ work }) => useKeptWork('cockpit', work), { initialProps: { work: { cart: [1] } as unknown } });
    expect(stored()?.state.cockpit?.work).toEqual({ cart: [1] });
    cockpit.rerender({ work: { cart: [1, 2] } });
    expect(stored()?.state.cockpit?.work).toEqual({ cart: [1, 2] });
    cockpit.rerender({ work: null });
    expect(stored()?.state).toEqual({ wizard: { savedAt: Date.now(), work: { step: 'items' } } });
    cockpit.rerender({ work: { cart: [3] } });
    cockpit.unmount();
    expect(Object.keys(stored()?.state ?? {})).toEqual(['wizard']);
    wizard.unmount();
    // Nothing left: no entry at all.
    expect(localStorage.getItem(WORK_STORAGE_KEY)).toBeNull();
  });

  it.each([
    { minutes: 5, age: 5 * 60_000, kept: true },
    { minutes: 5, age: 5 * 60_000 + 1, kept: false },
    // With the idle reset off, a quarter of an hour.
    { minutes: 0, age: 15 * 60_000, kept: true },
    { minutes: 0, age: 15 * 60_000 + 1, kept: false },
    // A clock set back that far is no proof of freshness.
    { minutes: 5, age: -(5 * 60_000 + 1), kept: false },
  ])('brings work back only as long as the idle reset would have kept it ($minutes min, age $age ms)', ({ minutes, age, kept }) => {
    useSettingsStore.setState({ autoLogoutMinutes: minutes });
    const { unmount } = renderHook(() => useKeptWork('cockpit', { cart: [1] }));
    // The page died: no unmount, the entry stays as it was written.
    const entry = localStorage.getItem(WORK_STORAGE_KEY);
    unmount();
    localStorage.setItem(WORK_STORAGE_KEY, entry ?? '');
    vi.setSystemTime(Date.now() + age);
    expect(restoreKeptWork('cockpit', anyWork)).toEqual(kept ? { cart: [1] } : null);
    if (!kept) expect(localStorage.getItem(WORK_STORAGE_KEY)).toBeNull();
  });

  it('drops an entry of another shape or that is not JSON', () => {
    for (const text of ['{', JSON.stringify({ state: { cockpit: { savedAt: 'now', work: {} } } })]) {
      localStorage.setItem(WORK_STORAGE_KEY, text);
      expect(restoreKeptWork('cockpit', anyWork)).toBeNull();
    }
    localStorage.setItem(WORK_STORAGE_KEY, JSON.stringify({ state: { cockpit: { savedAt: Date.now(), work: { cart: 'x' } } }, version: 0 }));
    expect(restoreKeptWork('cockpit', () => null)).toBeNull();
    expect(localStorage.getItem(WORK_STORAGE_KEY)).toBeNull();
  });

  it('input while the work stays as it is keeps it fresh, at most every 15 s', () => {
    renderHook(() => useKeptWork('cockpit', { cart: [1] }));
    const start = Date.now();
    act(() => vi.advanceTimersByTime(INPUT_REFRESH_MS - 1000));
    fireEvent.keyDown(window, { key: 'a' });
    expect(stored()?.state.cockpit?.savedAt).toBe(start);
    act(() => vi.advanceTimersByTime(2000));
    fireEvent.pointerDown(window);
    expect(stored()?.state.cockpit?.savedAt).toBe(start + INPUT_REFRESH_MS + 1000);
  });
});
