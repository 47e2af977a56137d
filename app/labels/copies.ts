export const MIN_COPIES = 1;
export const MAX_COPIES = 50;

/**
 * The copies a typed text asks for: whole copies from 1 to 50. A fraction
 * counts its whole part; empty, zero or not a number gives 1, never 0.
 */
export function copiesFromInput(text: string): number {
  const typed = Math.trunc(Number(text.trim() === '' ? NaN : text));
  if (!Number.isFinite(typed) || typed < MIN_COPIES) return MIN_COPIES;
  return Math.min(typed, MAX_COPIES);
}
