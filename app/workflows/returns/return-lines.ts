import { lineQuantity } from '../../service/return-booking';
import type { OpenRental, ReturnLineInput, ReturnState } from '../../service/types';

/** A line state with the damage note a person may add to returned units. */
export type EditableReturnState = ReturnState & { damage_note?: string };

export type ReturnStateField = 'returned_quantity' | 'lost_quantity' | 'kept_quantity' | 'damage_note';

/**
 * One return line per rental line, in order. Non-consumable lines take their
 * own state (the n-th state belongs to the n-th non-consumable line, so two
 * units of one item keep separate values); consumables are settled for what
 * is still out. Kept units are not sent: they stay open on the rental.
 */
export function buildReturnLines(rental: OpenRental, states: readonly EditableReturnState[]): ReturnLineInput[] {
  let stateIndex = 0;
  return rental.items.map((line) => {
    if (line.is_consumable) {
      return { item_id: line.item_id, quantity: lineQuantity(line), lost_quantity: 0, damaged_quantity: 0, sold_quantity: 0, note: null };
    }
    const state = states[stateIndex++];
    if (!state) throw new Error(`No return state for line ${stateIndex} of rental ${rental.id}`);
    const note = state.damage_note?.trim() ?? '';
    return {
      item_id: line.item_id,
      quantity: state.returned_quantity,
      lost_quantity: state.lost_quantity,
      damaged_quantity: state.damaged_quantity,
      sold_quantity: state.sold_quantity,
      note: note === '' ? null : note,
    };
  });
}

/** Units still out that this return neither brings back nor declares lost: kept, or not counted at all. */
export function unitsLeftOpen(states: readonly ReturnState[]): number {
  return states.reduce((sum, state) => sum + state.total_quantity - state.returned_quantity - state.lost_quantity, 0);
}

/** A line with nothing still out: shown as settled, it takes no return. */
export function isSettledState(state: ReturnState): boolean {
  return state.total_quantity === 0;
}

type Counted = 'returned_quantity' | 'lost_quantity' | 'kept_quantity';
const COUNTED: readonly Counted[] = ['returned_quantity', 'lost_quantity', 'kept_quantity'];

/** The largest value a counter may take: what is still out on the line minus the two others. */
export function counterMaximum(state: ReturnState, field: Counted): number {
  const others = COUNTED.filter((other) => other !== field).reduce((sum, other) => sum + state[other], 0);
  return Math.max(0, state.total_quantity - others);
}

export type SingleUnitChoice = 'returned' | 'lost' | 'kept';

/** The counters a choice button of a single-unit line sets. */
export function singleUnitChoice(choice: SingleUnitChoice): Pick<ReturnState, Counted> {
  return {
    returned_quantity: choice === 'returned' ? 1 : 0,
    lost_quantity: choice === 'lost' ? 1 : 0,
    kept_quantity: choice === 'kept' ? 1 : 0,
  };
}

export function chosenSingleUnit(state: ReturnState): SingleUnitChoice | null {
  if (state.returned_quantity === 1) return 'returned';
  if (state.lost_quantity === 1) return 'lost';
  if (state.kept_quantity === 1) return 'kept';
  return null;
}

/** The title of a rental card: first line, "+n more", or the rental number. */
export function rentalTitleParts(rental: OpenRental): { kind: 'none'; id: number } | { kind: 'one' | 'many'; name: string; more: number } {
  const first = rental.items[0];
  if (!first) return { kind: 'none', id: rental.id };
  const more = rental.items.length - 1;
  return { kind: more > 0 ? 'many' : 'one', name: first.name, more };
}

/** Units still out on the rental. */
export function totalUnits(rental: OpenRental): number {
  return rental.items.reduce((sum, line) => sum + lineQuantity(line), 0);
}
