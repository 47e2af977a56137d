import type { OpenRental } from '../../service/types';

/** Plain lower-case containment in a line name or the rental's uuid; blank keeps all. */
export function filterRentals(rentals: readonly OpenRental[], filter: string): OpenRental[] {
  const needle = filter.trim().toLowerCase();
  if (needle === '') return [...rentals];
  return rentals.filter(
    (rental) => rental.uuid.toLowerCase().includes(needle) || rental.items.some((line) => line.name.toLowerCase().includes(needle)),
  );
}
