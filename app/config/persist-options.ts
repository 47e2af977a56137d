import { createJSONStorage, type PersistStorage } from 'zustand/middleware';
import { isRecord } from '../lib/is-record';
import { safeLocalStorage } from './local-storage';

// Shared persistence rules of the kiosk's stores: entries are {state, version}
// in local storage, restored synchronously at creation, merged shallowly.

export function persistedJsonStorage<S>(): PersistStorage<S> | undefined {
  return createJSONStorage<S>(() => safeLocalStorage);
}

/**
 * Shallow merge of a restored state over the defaults. Unknown members are
 * kept; a stored member never replaces one of the store's operations, so a
 * hand-edited entry cannot break a setter.
 */
export function mergeRestored<S>(restored: unknown, current: S): S {
  if (!isRecord(restored)) return current;
  const merged: Record<string, unknown> = { ...(current as Record<string, unknown>) };
  for (const [key, value] of Object.entries(restored)) {
    if (typeof merged[key] === 'function') continue;
    merged[key] = value;
  }
  return merged as S;
}

/** Logs a restore failure (an entry that is not JSON); the defaults stay. */
export function reportRestoreFailure(storageKey: string) {
  return () => (_state: unknown, error?: unknown) => {
    if (error) console.warn(`[config] ignoring unreadable entry "${storageKey}":`, error);
  };
}

/** The data members of a state: everything but its operations. */
export function dataFields<S>(state: S): Partial<S> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(state as Record<string, unknown>)) {
    if (typeof value !== 'function') out[key] = value;
  }
  return out as Partial<S>;
}
