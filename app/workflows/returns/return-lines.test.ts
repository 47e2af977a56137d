import { describe, expect, it } from 'vitest';
import { initialReturnStates } from '../../service/mappings';
import type { OpenRental, OpenRentalItem } from '../../service/types';
import { buildReturnLines, counterMaximum, isPartialReturn, type EditableReturnState } from './return-lines';

function line(item_id: number, quantity: number, is_consumable = false, name = `Item ${item_id}`): OpenRentalItem {
  return { item_id, name, quantity, returned_quantity: 0, lost_quantity: 0, is_consumable };
}

function rental(items: OpenRentalItem[]): OpenRental {
  return { id: 7, uuid: 'r-7', status: 'ongoing', note: null, expected_return_at: null, created_at: '2026-12-01T10:00:00Z', items };
}

function edited(r: OpenRental, changes: Array<Partial<EditableReturnState>>): EditableReturnState[] {
  return initialReturnStates(r.items).map((state, i) => ({ ...state, ...changes[i] }));
}

describe('buildReturnLines', () => {
  it.each([
    {
      case: 'everything returned by default',
      items: [line(1, 3)],
      changes: [{}],
      sent: [{ item_id: 1, quantity: 3, lost_quantity: 0 }],
    },
    {
      case: 'returned 2, lost 1 of 3',
      items: [line(1, 3)],
      changes: [{ returned_quantity: 2, lost_quantity: 1 }],
      sent: [{ item_id: 1, quantity: 2, lost_quantity: 1 }],
    },
    {
      case: 'kept 1 of 3 is not sent',
      items: [line(1, 3)],
      changes: [{ returned_quantity: 2, kept_quantity: 1 }],
      sent: [{ item_id: 1, quantity: 2, lost_quantity: 0 }],
    },
    {
      case: 'two units of one item keep their own values',
      items: [line(5, 1, false, 'Drill — SN1'), line(5, 1, false, 'Drill — SN2')],
      changes: [{ returned_quantity: 0, lost_quantity: 1 }, {}],
      sent: [
        { item_id: 5, quantity: 0, lost_quantity: 1 },
        { item_id: 5, quantity: 1, lost_quantity: 0 },
      ],
    },
    {
      case: 'a consumable between tools is settled in full without taking a state',
      items: [line(1, 2), line(9, 4, true), line(2, 1)],
      changes: [{ returned_quantity: 1 }, { returned_quantity: 0, kept_quantity: 1 }],
      sent: [
        { item_id: 1, quantity: 1, lost_quantity: 0 },
        { item_id: 9, quantity: 4, lost_quantity: 0 },
        { item_id: 2, quantity: 0, lost_quantity: 0 },
      ],
    },
  ])('$case', ({ items, changes, sent }) => {
    const r = rental(items);
    const lines = buildReturnLines(r, edited(r, changes));
    expect(lines.map(({ item_id, quantity, lost_quantity }) => ({ item_id, quantity, lost_quantity }))).toEqual(sent);
    for (const l of lines) expect([l.damaged_quantity, l.sold_quantity]).toEqual([0, 0]);
  });

  it.each([
    ['a typed note', '  scratched  ', 'scratched'],
    ['a blank note', '   ', null],
    ['no note', undefined, null],
  ])('sends %s as the line note', (_case, damage_note, note) => {
    const r = rental([line(1, 1)]);
    const states = edited(r, [damage_note === undefined ? {} : { damage_note }]);
    expect(buildReturnLines(r, states)[0]?.note).toBe(note);
  });

  it('consumables-only rentals send every line at its full quantity', () => {
    const r = rental([line(3, 2, true), line(4, 5, true)]);
    expect(buildReturnLines(r, initialReturnStates(r.items)).map((l) => [l.item_id, l.quantity])).toEqual([
      [3, 2],
      [4, 5],
    ]);
  });
});

describe('counters', () => {
  const base = initialReturnStates([line(1, 3)])[0]!;

  it.each([
    ['returned_quantity', { returned_quantity: 3 }, 3],
    ['lost_quantity', { returned_quantity: 3 }, 0],
    ['lost_quantity', { returned_quantity: 2 }, 1],
    ['kept_quantity', { returned_quantity: 1, lost_quantity: 1 }, 1],
    ['returned_quantity', { returned_quantity: 0, lost_quantity: 1, kept_quantity: 1 }, 1],
  ] as const)('%s may rise to the quantity minus the two others (%o → %d)', (field, change, max) => {
    expect(counterMaximum({ ...base, ...change }, field)).toBe(max);
  });

  it.each([
    [{ kept_quantity: 0 }, false],
    [{ kept_quantity: 1 }, true],
  ])('partial return with %o is %s', (change, partial) => {
    expect(isPartialReturn([{ ...base, ...change }])).toBe(partial);
  });
});
