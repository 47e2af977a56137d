export const DEFAULT_LABEL_WIDTH_MM = 90;
export const DEFAULT_LABEL_HEIGHT_MM = 29;
export const FORM_PIN_MAX_LENGTH = 4;

/** Digits only, at most four: what the setup screen's PIN field keeps of a typed value. */
export function filterPinInput(value: string): string {
  return value.replace(/\D/g, '').slice(0, FORM_PIN_MAX_LENGTH);
}

/**
 * A label size as typed: empty, zero or not a number becomes the default at
 * once; any other number, negative or oversized ones included, is kept.
 */
export function labelSizeFromInput(value: string, fallback: number): number {
  const n = Number(value);
  return value.trim() === '' || !Number.isFinite(n) || n === 0 ? fallback : n;
}
