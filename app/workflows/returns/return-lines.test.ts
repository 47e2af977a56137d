import { describe, expect, it } from 'vitest';
import { initialReturnStates } from '../../service/mappings';
import type { OpenRental, OpenRentalItem } from '../../service/types';
import { buildReturnLines, counterMaximum, isSettledState, unitsLeftOpen, type EditableReturnState } from './return-lines';

function line(item_id: number, quantity: number, is_consumable = false, name = `Item ${item_id}`, returned_quantity = 0, lost_quantity = 0): OpenRentalItem {
  return { item_id, name, quantity, returned_quantity, lost_quantity, is_consumable };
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
      case: 'a line settled before sends nothing, a partly returned one what is still out',
      items: [line(1, 2, false, 'A', 1, 1), line(2, 3, false, 'B', 1)],
      changes: [{}, {}],
      sent: [
        { item_id: 1, quantity: 0, lost_quantity: 0 },
        { item_id: 2, quantity: 2, lost_quantity: 0 },
      ],
    },
    {
      case: 'a consumable partly settled before sends only the rest',
      items: [line(9, 4, true, 'Gaffer', 1)],
      changes: [],
      sent: [{ item_id: 9, quantity: 3, lost_quantity: 0 }],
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

describe('return states and their counters', () => {
  type Counted = 'returned_quantity' | 'lost_quantity' | 'kept_quantity';
  const max = (state: EditableReturnState) =>
    (['returned_quantity', 'lost_quantity', 'kept_quantity'] as Counted[]).map((field) => counterMaximum(state, field));

  // A line of 3 as the service reports it after earlier returns: what the
  // return starts from, and how far each stepper goes at first and once one
  // unit less is marked returned.
  it.each([
    { case: 'a fresh line', returned: 0, lost: 0, outstanding: 3 },
    { case: 'a partly returned line', returned: 2, lost: 0, outstanding: 1 },
    { case: 'a partly lost line', returned: 0, lost: 1, outstanding: 2 },
    { case: 'a line partly returned and partly lost', returned: 1, lost: 1, outstanding: 1 },
    { case: 'a settled line', returned: 2, lost: 1, outstanding: 0 },
    { case: 'a line the service over-counted', returned: 3, lost: 1, outstanding: 0 },
  ])('$case starts at what is still out, and no stepper goes past it', ({ returned, lost, outstanding }) => {
    const [state] = initialReturnStates([line(1, 3, false, 'Caisse', returned, lost)]) as [EditableReturnState];
    expect([state.total_quantity, state.returned_quantity, state.lost_quantity, state.kept_quantity]).toEqual([outstanding, outstanding, 0, 0]);
    expect(isSettledState(state)).toBe(outstanding === 0);
    expect(max(state)).toEqual([outstanding, 0, 0]);
    expect(unitsLeftOpen([state])).toBe(0);
    if (outstanding === 0) return;
    const lowered = { ...state, returned_quantity: outstanding - 1 };
    expect(max(lowered)).toEqual([outstanding, 1, 1]);
    expect(unitsLeftOpen([lowered])).toBe(1);
    expect(max({ ...lowered, lost_quantity: 1 })).toEqual([outstanding - 1, 1, 0]);
  });

  it('gives consumables no state', () => {
    expect(initialReturnStates([line(1, 2), line(2, 5, true)]).map((state) => state.item_id)).toEqual([1]);
  });

  it.each([
    ['everything returned', {}, 0],
    ['one kept', { returned_quantity: 2, kept_quantity: 1 }, 1],
    ['one neither returned, lost nor kept', { returned_quantity: 2 }, 1],
    ['one lost, one kept', { returned_quantity: 1, lost_quantity: 1, kept_quantity: 1 }, 1],
  ])('leaves units open with %s', (_case, change, open) => {
    const [state] = initialReturnStates([line(1, 3)]) as [EditableReturnState];
    expect(unitsLeftOpen([{ ...state, ...change }])).toBe(open);
  });
});
