// What is still out on a rental line, and how a return is booked on the
// lines, shared by the screens (which count lines by what is still out) and
// the demo backend (which refuses to take back more than that). No imports:
// the HTTPS stand-in runs this under Node.

/** The counts of a rental line. */
export type CountedLine = { item_id: number; quantity: number; returned_quantity: number; lost_quantity: number };

/** Units of a line neither returned nor declared lost yet: what the workflows count it by. */
export function lineQuantity(line: CountedLine): number {
  return Math.max(0, line.quantity - line.returned_quantity - line.lost_quantity);
}

export function hasOutstanding(lines: readonly CountedLine[]): boolean {
  return lines.some((line) => lineQuantity(line) > 0);
}

/** One entry of a return: units back and units lost, of one item. */
export type ReturnBooking = { item_id: number; quantity: number; lost_quantity: number };

/** The entry (`index` among the bookings) that asks for more units of an item than are still out. */
export type OverReturn = { index: number; item_id: number; asked: number; outstanding: number };

export type BookingOutcome<T> = { lines: T[] } | { overReturn: OverReturn };

/** The kiosk sends one entry per line, in the lines' order. */
function alignedWith(lines: readonly CountedLine[], bookings: readonly ReturnBooking[]): boolean {
  return lines.length === bookings.length && lines.every((line, index) => line.item_id === bookings[index]?.item_id);
}

/**
 * The lines once `bookings` are booked on them, or the first entry that asks
 * for more than is still out (then nothing is booked). Entries that match the
 * lines one to one go each on its own line, so two units of one item keep
 * their own counts; otherwise an entry fills its item's lines in order.
 */
export function bookReturns<T extends CountedLine>(lines: readonly T[], bookings: readonly ReturnBooking[]): BookingOutcome<T> {
  const booked = lines.map((line) => ({ ...line }));
  const aligned = alignedWith(lines, bookings);
  for (const [index, booking] of bookings.entries()) {
    const targets = aligned ? [booked[index] as T] : booked.filter((line) => line.item_id === booking.item_id);
    const outstanding = targets.reduce((sum, line) => sum + lineQuantity(line), 0);
    const asked = booking.quantity + booking.lost_quantity;
    if (asked > outstanding) return { overReturn: { index, item_id: booking.item_id, asked, outstanding } };
    let returned = booking.quantity;
    let lost = booking.lost_quantity;
    for (const line of targets) {
      const back = Math.min(returned, lineQuantity(line));
      line.returned_quantity += back;
      returned -= back;
      const gone = Math.min(lost, lineQuantity(line));
      line.lost_quantity += gone;
      lost -= gone;
    }
  }
  return { lines: booked };
}
