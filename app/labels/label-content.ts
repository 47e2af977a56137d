import type { LabelTargetType } from '../service/types';

export type LabelType = LabelTargetType;

/** What every label function takes: one label's content and size. */
export type LabelContent = {
  /** The QR code as a PNG data URL (makeQrDataUrl). */
  qrDataUrl: string;
  name: string;
  /** Empty: no code line. */
  code: string;
  widthMm: number;
  heightMm: number;
  /** "item" when absent. */
  labelType?: LabelType;
};

export type DirectLabelContent = LabelContent & { printerName: string; copies: number };

type LabelKind = { letter: string; icon: string; badge: string };

// Badge words and the brand are printed the same in every interface language.
const KINDS: Record<LabelType, LabelKind> = {
  item: { letter: 'i', icon: '\u{1F4E6}', badge: 'Article' },
  variant: { letter: 'v', icon: '\u{1F4E6}', badge: 'Variante' },
  renter: { letter: 'c', icon: '\u{1F464}', badge: 'Bénévole' },
};

export const BRAND = 'LEDRONA';
export const SANS_STACK = '"Helvetica Neue", Arial, Helvetica, sans-serif';
export const MONO_STACK = "'Courier New', Courier, monospace";
export const RENTER_ICON = KINDS.renter.icon;

export function labelKind(type: LabelType | undefined): LabelKind {
  return KINDS[type ?? 'item'];
}

/** The badge line: icon, a space and the badge word. */
export function badgeText(type: LabelType | undefined): string {
  const kind = labelKind(type);
  return `${kind.icon} ${kind.badge}`;
}

/** The portrait brand line: a renter's carries the person icon. */
export function portraitBrandText(type: LabelType | undefined): string {
  return type === 'renter' ? `${RENTER_ICON} ${BRAND}` : BRAND;
}

/** "LDR:1:<kind letter>:<uuid>", the uuid exactly as the service gave it. */
export function qrPayload(letter: string, uuid: string): string {
  return `LDR:1:${letter}:${uuid}`;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isUuid(text: string): boolean {
  return UUID.test(text);
}

/** The code a label prints: none for an empty code or one that is only a UUID. */
export function displayCode(code: string | null | undefined): string {
  if (!code || isUuid(code)) return '';
  return code;
}
