import { useEffect, useState } from 'react';
import { safeLocalStorage } from '../../config/local-storage';
import { useSettingsStore } from '../../config/settings-store';
import { WORK_STORAGE_KEY } from '../../config/storage-keys';
import { isRecord } from '../../lib/is-record';
import type { Renter } from '../../service/types';
import type { BasketLine } from './basket';

// What a volunteer was doing on a lending screen (renter, basket, tab or
// step), kept in the web view's storage so that a page reloaded after its
// web process ended, or a kiosk restarted after a crash, comes back with it.
// Kept as long as the idle reset would have kept it on screen; gone with a
// confirmed posting, the idle reset, a cleared renter and leaving the screen.

export type WorkScreen = 'cockpit' | 'wizard';

/** Period without input after which kept work is dropped when the idle reset is off. */
export const KEPT_WORK_DEFAULT_MINUTES = 15;
/** Input refreshes the work's time at most this often. */
export const INPUT_REFRESH_MS = 15_000;

const INPUT_EVENTS = ['keydown', 'pointerdown'] as const;

type KeptEntry = { savedAt: number; work: unknown };
type StoredWork = { state: Partial<Record<WorkScreen, KeptEntry>>; version: 0 };

export function keptWorkPeriodMs(autoLogoutMinutes: number): number {
  return (autoLogoutMinutes > 0 ? autoLogoutMinutes : KEPT_WORK_DEFAULT_MINUTES) * 60_000;
}

function readStored(): StoredWork['state'] {
  try {
    const entry: unknown = JSON.parse(safeLocalStorage.getItem(WORK_STORAGE_KEY) ?? 'null');
    return isRecord(entry) && isRecord(entry.state) ? (entry.state as StoredWork['state']) : {};
  } catch {
    return {};
  }
}

function writeStored(state: StoredWork['state']): void {
  if (Object.keys(state).length === 0) safeLocalStorage.removeItem(WORK_STORAGE_KEY);
  else safeLocalStorage.setItem(WORK_STORAGE_KEY, JSON.stringify({ state, version: 0 } satisfies StoredWork));
}

function keep(screen: WorkScreen, work: unknown): void {
  writeStored({ ...readStored(), [screen]: { savedAt: Date.now(), work } });
}

function forget(screen: WorkScreen): void {
  const state = readStored();
  if (!(screen in state)) return;
  delete state[screen];
  writeStored(state);
}

/**
 * The work `screen` left, when recent enough and of the shape `parse`
 * accepts; null otherwise (and the stale entry goes).
 */
export function restoreKeptWork<T>(screen: WorkScreen, parse: (work: unknown) => T | null): T | null {
  const entry = readStored()[screen];
  if (!isRecord(entry) || typeof entry.savedAt !== 'number') return null;
  const age = Date.now() - entry.savedAt;
  // A clock set back as far counts as stale too.
  const fresh = Math.abs(age) <= keptWorkPeriodMs(useSettingsStore.getState().autoLogoutMinutes);
  const work = fresh ? parse(entry.work) : null;
  if (work === null) forget(screen);
  return work;
}

/** The restored work of `screen`, read once when the screen is first drawn. */
export function useRestoredWork<T>(screen: WorkScreen, parse: (work: unknown) => T | null): T | null {
  const [restored] = useState(() => restoreKeptWork(screen, parse));
  return restored;
}

/**
 * Keeps `work` (plain data; null when there is nothing worth keeping) while
 * the screen shows it; the screen's work goes when the screen is left.
 */
export function useKeptWork(screen: WorkScreen, work: unknown): void {
  const text = work === null ? null : JSON.stringify(work);

  useEffect(() => {
    if (text === null) {
      forget(screen);
      return;
    }
    const copy: unknown = JSON.parse(text);
    keep(screen, copy);
    // Someone at work keeps it as fresh as the idle reset would.
    let refreshedAt = Date.now();
    const onInput = () => {
      if (Date.now() - refreshedAt < INPUT_REFRESH_MS) return;
      refreshedAt = Date.now();
      keep(screen, copy);
    };
    for (const name of INPUT_EVENTS) window.addEventListener(name, onInput, { capture: true, passive: true });
    return () => {
      for (const name of INPUT_EVENTS) window.removeEventListener(name, onInput, { capture: true });
    };
  }, [screen, text]);

  useEffect(() => () => forget(screen), [screen]);
}

/** A renter as kept: the fields the screens read. */
export function parseRenter(value: unknown): Renter | null {
  if (!isRecord(value) || typeof value.id !== 'number' || typeof value.name !== 'string') return null;
  return value as Renter;
}

/** A basket as kept, or null when it is not one. */
export function parseBasket(value: unknown): BasketLine[] | null {
  if (!Array.isArray(value)) return null;
  const lines = value.filter(
    (line): line is BasketLine => isRecord(line) && typeof line.item_id === 'number' && typeof line.quantity === 'number' && typeof line.name === 'string',
  );
  return lines.length === value.length ? lines : null;
}
