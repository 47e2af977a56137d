import { withOneMore, withoutReturned, type ReturnLine } from './use-return-list';

const caisse: ReturnLine = { item_id: 101, name: 'Caisse magasin', code: 'ITM-MAG-001', quantity: 2 };
const talkie: ReturnLine = { item_id: 102, name: 'Talkie festival', code: 'ITM-TLK-002', quantity: 1 };

describe('the return list', () => {
  it('counts a tool already listed one more and appends a new one, in the order of first addition', () => {
    const lines = withOneMore(withOneMore([caisse], talkie), caisse);
    expect(lines.map((l) => [l.item_id, l.quantity])).toEqual([
      [101, 3],
      [102, 1],
    ]);
  });

  it.each([
    { case: 'nothing changed meanwhile', now: [caisse, talkie], left: [[102, 1]] },
    { case: 'the returned tool was scanned twice more meanwhile', now: [{ ...caisse, quantity: 4, stock_movement_id: 5001 }, talkie], left: [[101, 2], [102, 1]] },
    { case: 'a new tool was scanned meanwhile', now: [caisse, talkie, { item_id: 103, name: 'Rouleau gaffer', code: null, quantity: 1 }], left: [[102, 1], [103, 1]] },
    { case: 'the returned tool was removed meanwhile', now: [talkie], left: [[102, 1]] },
  ])('drops the returned units and keeps what was scanned during the submission: $case', ({ now, left }) => {
    const after = withoutReturned(now, [caisse]);
    expect(after.map((l) => [l.item_id, l.quantity])).toEqual(left);
    // The rest of a returned tool has no chosen rental any more: that rental may be closed now.
    expect(after.every((l) => l.stock_movement_id === undefined)).toBe(true);
  });
});
