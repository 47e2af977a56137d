import { describe, expect, it } from 'vitest';
import { bookReturns, type CountedLine, type ReturnBooking } from './return-booking';

const line = (item_id: number, quantity: number, returned_quantity = 0, lost_quantity = 0): CountedLine => ({
  item_id,
  quantity,
  returned_quantity,
  lost_quantity,
});
const booking = (item_id: number, quantity: number, lost_quantity = 0): ReturnBooking => ({ item_id, quantity, lost_quantity });
const counts = (lines: CountedLine[]) => lines.map((l) => [l.returned_quantity, l.lost_quantity]);

describe('bookReturns', () => {
  it.each([
    {
      case: 'one entry per line goes on its own line',
      lines: [line(101, 2), line(102, 3)],
      bookings: [booking(101, 1, 1), booking(102, 2)],
      booked: [[1, 1], [2, 0]],
    },
    {
      case: 'two units of one item keep their own counts',
      lines: [line(5, 1), line(5, 1)],
      bookings: [booking(5, 0), booking(5, 1)],
      booked: [[0, 0], [1, 0]],
    },
    {
      case: 'an entry of another client fills its item\'s lines in order',
      lines: [line(5, 1, 1), line(5, 1), line(5, 1)],
      bookings: [booking(5, 1, 1)],
      booked: [[1, 0], [1, 0], [0, 1]],
    },
    {
      case: 'a second return books on what the first left out',
      lines: [line(101, 2, 1, 1), line(102, 3, 2)],
      bookings: [booking(101, 0), booking(102, 1)],
      booked: [[1, 1], [3, 0]],
    },
  ])('$case', ({ lines, bookings, booked }) => {
    const before = counts(lines);
    const outcome = bookReturns(lines, bookings);
    expect('lines' in outcome && counts(outcome.lines)).toEqual(booked);
    // The lines given are left as they were.
    expect(counts(lines)).toEqual(before);
  });

  it.each([
    { case: 'more than a line still has', lines: [line(101, 2, 1)], bookings: [booking(101, 2)], over: { index: 0, item_id: 101, asked: 2, outstanding: 1 } },
    { case: 'returned and lost beyond the rest', lines: [line(101, 2)], bookings: [booking(101, 2, 1)], over: { index: 0, item_id: 101, asked: 3, outstanding: 2 } },
    { case: 'a settled line', lines: [line(101, 1, 1)], bookings: [booking(101, 1)], over: { index: 0, item_id: 101, asked: 1, outstanding: 0 } },
    {
      case: 'more than all lines of the item still have',
      lines: [line(5, 1), line(5, 1, 1)],
      bookings: [booking(5, 2)],
      over: { index: 0, item_id: 5, asked: 2, outstanding: 1 },
    },
    {
      case: 'the second of two units, given back before',
      lines: [line(5, 1), line(5, 1, 1)],
      bookings: [booking(5, 0), booking(5, 1)],
      over: { index: 1, item_id: 5, asked: 1, outstanding: 0 },
    },
  ])('refuses $case and books nothing', ({ lines, bookings, over }) => {
    const before = counts(lines);
    expect(bookReturns(lines, bookings)).toEqual({ overReturn: over });
    expect(counts(lines)).toEqual(before);
  });
});
