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

// Any kiosk label, its id as the service gave it (a UUID, or a short id such
// as the demo's "renter-1"), with the same tolerance for separators and case.
const ANY_LABEL_CODE = /^LDR[:;|]1[:;|]([A-Za-z])[:;|](\S+)$/i;

function labelParts(text: string): { kind: string; id: string } | null {
  const match = ANY_LABEL_CODE.exec(text.replace(CONTROL_CHARS, '').trim());
  return match ? { kind: match[1].toLowerCase(), id: match[2] } : null;
}

/** The renter uuid a badge ("LDR:1:c:<uuid>") carries, or null for any other code; compare it without letter case. */
export function renterBadgeUuid(text: string): string | null {
  const label = labelParts(text);
  return label?.kind === 'c' ? label.id : null;
}

/** Whether the code is the label of an item or a unit ("LDR:1:i:…", "LDR:1:v:…"). */
export function isThingLabelCode(text: string): boolean {
  const kind = labelParts(text)?.kind;
  return kind === 'i' || kind === 'v';
}
