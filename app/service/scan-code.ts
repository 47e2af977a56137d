// Scanners add control characters (CR, tab, a byte-order mark) and some
// keyboard layouts turn ":" into ";" or "|"; label codes are made canonical
// so the service sees "LDR:1:<kind>:<uuid>" however they were typed.
const CONTROL_CHARS = /[\u0000-\u001F\u007F\uFEFF]/g;
const LABEL_CODE = /^LDR[:;|]1[:;|]([A-Za-z])[:;|]([0-9A-Fa-f-]{36})$/i;

export function normalizeScanCode(text: string): string {
  const cleaned = text.replace(CONTROL_CHARS, '').trim();
  const match = LABEL_CODE.exec(cleaned);
  if (!match) return cleaned;
  const [, kind, uuid] = match;
  return `LDR:1:${kind.toLowerCase()}:${uuid.toLowerCase()}`;
}
