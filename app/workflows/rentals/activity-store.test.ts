import { ACTIVITY_STORAGE_KEY } from '../../config/storage-keys';

async function freshStore() {
  vi.resetModules();
  return import('./activity-store');
}

beforeEach(() => {
  localStorage.clear();
});

describe('activity store', () => {
  it('puts each entry first with a new id and the current time, and keeps the newest 50', async () => {
    const { useActivityStore, addActivity } = await freshStore();
    vi.useFakeTimers({ now: new Date('2026-12-15T10:00:00Z') });
    for (let n = 1; n <= 51; n += 1) addActivity('checkout', `Emprunt — ${n}`, n === 51 ? 'Talkie ×2' : undefined);
    vi.useRealTimers();
    const { entries } = useActivityStore.getState();
    expect(entries).toHaveLength(50);
    expect(entries[0]).toEqual({
      id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      timestamp: Date.parse('2026-12-15T10:00:00Z'),
      type: 'checkout',
      label: 'Emprunt — 51',
      detail: 'Talkie ×2',
    });
    expect(entries.at(-1)?.label).toBe('Emprunt — 2');
    expect(new Set(entries.map((e) => e.id)).size).toBe(50);
  });

  it('persists its entries in the stores envelope and restores them after a restart', async () => {
    const first = await freshStore();
    first.addActivity('return', 'Retour — Léa');
    const stored = JSON.parse(localStorage.getItem(ACTIVITY_STORAGE_KEY) ?? 'null') as { state: unknown; version: number };
    expect(stored).toEqual({ state: { entries: [expect.objectContaining({ type: 'return', label: 'Retour — Léa' })] }, version: 0 });

    const second = await freshStore();
    expect(second.useActivityStore.getState().entries.map((e) => e.label)).toEqual(['Retour — Léa']);
  });

  it.each([
    ['entries that are not a list', { entries: 'oops' }, []],
    ['entries of which some are damaged', { entries: [{ id: 'a', timestamp: 1, type: 'scan', label: 'ok' }, { label: 7 }] }, ['ok']],
    [
      'queue marks, kept when they can be read',
      { entries: [{ id: 'a', timestamp: 1, type: 'return', label: 'ok', queued: { q1: 'waiting' } }, { id: 'b', timestamp: 1, type: 'return', label: 'bad', queued: { q2: 'lost' } }] },
      ['ok'],
    ],
  ])('restores %s as what can be read', async (_label, state, labels) => {
    localStorage.setItem(ACTIVITY_STORAGE_KEY, JSON.stringify({ state, version: 0 }));
    const { useActivityStore, addActivity } = await freshStore();
    expect(useActivityStore.getState().entries.map((e) => e.label)).toEqual(labels);
    addActivity('scan', 'next');
    expect(useActivityStore.getState().entries[0].label).toBe('next');
  });
});
