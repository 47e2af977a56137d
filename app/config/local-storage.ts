// The web view's local storage, guarded: when it is missing or refuses an
// operation (private mode, quota, a broken profile) the stores keep working in
// memory and nothing survives the run.

const warnedKeys = new Set<string>();

function warnOnce(key: string, error?: unknown): void {
  if (warnedKeys.has(key)) return;
  warnedKeys.add(key);
  console.warn(`[config] local storage unavailable for "${key}"; keeping it in memory only.`, error ?? '');
}

function storageArea(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : (window.localStorage ?? undefined);
  } catch {
    return undefined;
  }
}

export function isLocalStorageAvailable(): boolean {
  return storageArea() !== undefined;
}

/** A synchronous key-value storage, as zustand and the query persister use it. */
export type SyncStorage = {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
};

export const safeLocalStorage: SyncStorage = {
  getItem(key) {
    const area = storageArea();
    if (!area) {
      warnOnce(key);
      return null;
    }
    try {
      return area.getItem(key);
    } catch (error) {
      warnOnce(key, error);
      return null;
    }
  },
  setItem(key, value) {
    const area = storageArea();
    if (!area) {
      warnOnce(key);
      return;
    }
    try {
      area.setItem(key, value);
    } catch (error) {
      warnOnce(key, error);
    }
  },
  removeItem(key) {
    const area = storageArea();
    if (!area) {
      warnOnce(key);
      return;
    }
    try {
      area.removeItem(key);
    } catch (error) {
      warnOnce(key, error);
    }
  },
};
