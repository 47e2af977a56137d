export const DEFAULT_LABEL_WIDTH_MM = 90;
export const DEFAULT_LABEL_HEIGHT_MM = 29;
export const LABEL_SIZE_MIN_MM = 10;
export const LABEL_SIZE_MAX_MM = 300;
export const FORM_PIN_MAX_LENGTH = 4;

/** Digits only, at most four: what the setup screen's PIN field keeps of a typed value. */
export function filterPinInput(value: string): string {
  return value.replace(/\D/g, '').slice(0, FORM_PIN_MAX_LENGTH);
}

/**
 * A label size as typed, in millimetres, or null when it is not a number from
 * 10 to 300. A comma is read as the decimal point, as French users type it.
 */
export function parseLabelSize(text: string): number | null {
  const trimmed = text.trim().replace(',', '.');
  if (trimmed === '') return null;
  const n = Number(trimmed);
  return Number.isFinite(n) && n >= LABEL_SIZE_MIN_MM && n <= LABEL_SIZE_MAX_MM ? n : null;
}

/** One millimetre up or down from the typed size, kept in range; a field that holds no number starts from `fallback`. */
export function stepLabelSize(text: string, delta: number, fallback: number): number {
  const n = Number(text.trim().replace(',', '.'));
  const from = text.trim() !== '' && Number.isFinite(n) ? n : fallback;
  return Math.min(Math.max(Math.round(from) + delta, LABEL_SIZE_MIN_MM), LABEL_SIZE_MAX_MM);
}
