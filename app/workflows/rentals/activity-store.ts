import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { mergeRestored, persistedJsonStorage, reportRestoreFailure } from '../../config/persist-options';
import { ACTIVITY_STORAGE_KEY } from '../../config/storage-keys';
import { isRecord } from '../../lib/is-record';

export type ActivityType = 'checkout' | 'return' | 'item_created' | 'scan';

export type ActivityEntry = {
  id: string;
  /** Milliseconds since the epoch. */
  timestamp: number;
  type: ActivityType;
  label: string;
  detail?: string;
};

export const ACTIVITY_KEPT = 50;

export type ActivityState = {
  entries: ActivityEntry[];
  addEntry: (type: ActivityType, label: string, detail?: string) => void;
};

type PersistedActivity = Pick<ActivityState, 'entries'>;

function isEntry(value: unknown): value is ActivityEntry {
  return isRecord(value) && typeof value.id === 'string' && typeof value.timestamp === 'number' && typeof value.label === 'string';
}

/** A hand-edited or damaged entry list restores as what can still be read of it. */
function mergeActivity(restored: unknown, current: ActivityState): ActivityState {
  const merged = mergeRestored(restored, current);
  const entries: unknown = merged.entries;
  return { ...merged, entries: Array.isArray(entries) ? entries.filter(isEntry) : current.entries };
}

/** What the kiosk did recently, newest first, kept across restarts. */
export const useActivityStore = create<ActivityState>()(
  persist<ActivityState, [], [], PersistedActivity>(
    (set) => ({
      entries: [],
      addEntry: (type, label, detail) => {
        const entry: ActivityEntry = { id: crypto.randomUUID(), timestamp: Date.now(), type, label };
        if (detail !== undefined) entry.detail = detail;
        set((state) => ({ entries: [entry, ...state.entries].slice(0, ACTIVITY_KEPT) }));
      },
    }),
    {
      name: ACTIVITY_STORAGE_KEY,
      version: 0,
      storage: persistedJsonStorage<PersistedActivity>(),
      partialize: (state): PersistedActivity => ({ entries: state.entries }),
      merge: mergeActivity,
      onRehydrateStorage: reportRestoreFailure(ACTIVITY_STORAGE_KEY),
    },
  ),
);

/** For the flows, which write entries outside any component. */
export function addActivity(type: ActivityType, label: string, detail?: string): void {
  useActivityStore.getState().addEntry(type, label, detail);
}
