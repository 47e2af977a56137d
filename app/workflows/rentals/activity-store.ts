import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { mergeRestored, persistedJsonStorage, reportRestoreFailure } from '../../config/persist-options';
import { ACTIVITY_STORAGE_KEY } from '../../config/storage-keys';
import { isRecord } from '../../lib/is-record';

export type ActivityType = 'checkout' | 'return' | 'item_created' | 'scan';

/** Where a write of the offline queue stands, as its entry shows it. */
export type QueueMark = 'waiting' | 'conflict' | 'dropped';

export type ActivityEntry = {
  id: string;
  /** Milliseconds since the epoch. */
  timestamp: number;
  type: ActivityType;
  label: string;
  detail?: string;
  /** The entry's writes still in the offline queue, by queue id; gone once all were delivered. */
  queued?: Record<string, QueueMark>;
};

export const ACTIVITY_KEPT = 50;

export type ActivityState = {
  entries: ActivityEntry[];
  addEntry: (type: ActivityType, label: string, detail?: string, queueIds?: readonly string[]) => void;
  /** A queued write changed: its mark moves, or goes once it was delivered. */
  markQueued: (queueId: string, mark: QueueMark | 'delivered') => void;
};

/** In the order an entry shows them: a write that needs a person first, then one still waiting. */
const MARKS: readonly QueueMark[] = ['conflict', 'waiting', 'dropped'];

export function entryMark(entry: ActivityEntry): QueueMark | null {
  const marks = Object.values(entry.queued ?? {});
  return MARKS.find((mark) => marks.includes(mark)) ?? null;
}

function withMark(entry: ActivityEntry, queueId: string, mark: QueueMark | 'delivered'): ActivityEntry {
  const queued = { ...entry.queued };
  if (mark === 'delivered') delete queued[queueId];
  else queued[queueId] = mark;
  const next: ActivityEntry = { ...entry, queued };
  if (Object.keys(queued).length === 0) delete next.queued;
  return next;
}

type PersistedActivity = Pick<ActivityState, 'entries'>;

function isEntry(value: unknown): value is ActivityEntry {
  return (
    isRecord(value) &&
    typeof value.id === 'string' &&
    typeof value.timestamp === 'number' &&
    typeof value.label === 'string' &&
    (value.queued === undefined || (isRecord(value.queued) && Object.values(value.queued).every((m) => MARKS.includes(m as QueueMark))))
  );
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
      addEntry: (type, label, detail, queueIds = []) => {
        const entry: ActivityEntry = { id: crypto.randomUUID(), timestamp: Date.now(), type, label };
        if (detail !== undefined) entry.detail = detail;
        if (queueIds.length > 0) entry.queued = Object.fromEntries(queueIds.map((id) => [id, 'waiting' as const]));
        set((state) => ({ entries: [entry, ...state.entries].slice(0, ACTIVITY_KEPT) }));
      },
      markQueued: (queueId, mark) =>
        set((state) => ({
          entries: state.entries.map((entry) => (entry.queued && queueId in entry.queued ? withMark(entry, queueId, mark) : entry)),
        })),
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

/** For the flows, which write entries outside any component; `queueIds`: writes of the entry that wait in the offline queue. */
export function addActivity(type: ActivityType, label: string, detail?: string, queueIds?: readonly string[]): void {
  useActivityStore.getState().addEntry(type, label, detail, queueIds);
}
