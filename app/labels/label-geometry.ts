// The label's layout in millimetres and points, and its 300 dpi bitmap
// positions in pixels. Pure arithmetic, shared by the bitmap and the HTML form.

export const DOTS_PER_INCH = 300;

/**
 * Half-up rounding. The tolerance keeps a value that is a half in exact
 * arithmetic but lands a hair below it in floating point (x / 25.4 * 300)
 * from rounding down.
 */
export function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5 + 1e-9);
}

export function mmToPx(mm: number): number {
  return roundHalfUp((mm / 25.4) * DOTS_PER_INCH);
}

export function ptToPx(pt: number): number {
  return roundHalfUp((pt * DOTS_PER_INCH) / 72);
}

export type Orientation = 'landscape' | 'portrait';

/** A square label is portrait. */
export function orientation(widthMm: number, heightMm: number): Orientation {
  return widthMm > heightMm ? 'landscape' : 'portrait';
}

/** Sizes shared by both forms: QR side in mm, font sizes in pt. */
export type LabelSizes = {
  orientation: Orientation;
  qrMm: number;
  namePt: number;
  codePt: number;
  badgePt: number;
  brandPt: number;
};

export function labelSizes(widthMm: number, heightMm: number): LabelSizes {
  const W = widthMm;
  const H = heightMm;
  const landscape = orientation(W, H) === 'landscape';
  const namePt = landscape ? Math.max(14, Math.min(28, H * 0.65)) : Math.max(12, Math.min(20, W * 0.4));
  return {
    orientation: landscape ? 'landscape' : 'portrait',
    qrMm: landscape ? Math.min(H - 2, W * 0.28) : Math.min(W - 4, H * 0.45),
    namePt,
    codePt: Math.max(10, roundHalfUp(namePt * 0.7)),
    badgePt: 5,
    brandPt: 7,
  };
}

export type Box = { x: number; y: number; size: number };
export type TextLine = { x: number; y: number; px: number };

export type LandscapeLayout = {
  orientation: 'landscape';
  width: number;
  height: number;
  qr: Box;
  separator: { x: number; y: number; width: number; height: number };
  /** Left edge and usable width of the text column. */
  column: { x: number; width: number };
  lineGap: number;
  badge: TextLine;
  name: TextLine;
  code: TextLine | null;
  /** Right-aligned: `x` is where the brand ends. */
  brand: TextLine;
};

export type PortraitLayout = {
  orientation: 'portrait';
  width: number;
  height: number;
  qr: Box;
  /** Text is compressed horizontally to this width when wider. */
  textWidth: number;
  name: TextLine;
  code: TextLine | null;
  brand: TextLine;
};

export type BitmapLayout = LandscapeLayout | PortraitLayout;

function landscapeLayout(sizes: LabelSizes, width: number, height: number, hasCode: boolean): LandscapeLayout {
  const pad = mmToPx(2.5);
  const gap = mmToPx(2);
  const bottom = mmToPx(1.5);
  const s = mmToPx(sizes.qrMm);
  const qr = { x: pad, y: roundHalfUp((height - s) / 2), size: s };
  const edge = mmToPx(1);
  const separator = { x: pad + s + gap, y: edge, width: mmToPx(0.6), height: height - edge - edge };
  const columnX = separator.x + separator.width + gap;
  const badgePx = ptToPx(sizes.badgePt);
  const namePx = ptToPx(sizes.namePt);
  const codePx = ptToPx(sizes.codePt);
  const brandPx = ptToPx(sizes.brandPt);
  const lineGap = mmToPx(0.6);
  const blockHeight = badgePx + lineGap + namePx + (hasCode ? lineGap + codePx : 0);
  const top = roundHalfUp((height - blockHeight) / 2);
  const nameY = top + badgePx + lineGap;
  return {
    orientation: 'landscape',
    width,
    height,
    qr,
    separator,
    column: { x: columnX, width: width - columnX - pad },
    lineGap,
    badge: { x: columnX, y: top, px: badgePx },
    name: { x: columnX, y: nameY, px: namePx },
    code: hasCode ? { x: columnX, y: nameY + namePx + lineGap, px: codePx } : null,
    brand: { x: width - pad, y: height - brandPx - bottom, px: brandPx },
  };
}

function portraitLayout(sizes: LabelSizes, width: number, height: number, hasCode: boolean): PortraitLayout {
  const pad = mmToPx(2);
  const gap = mmToPx(1);
  const s = mmToPx(sizes.qrMm);
  const namePx = ptToPx(sizes.namePt);
  const brandPx = ptToPx(sizes.brandPt);
  const nameY = pad + s + gap;
  return {
    orientation: 'portrait',
    width,
    height,
    qr: { x: roundHalfUp((width - s) / 2), y: pad, size: s },
    textWidth: width - 2 * pad,
    name: { x: pad, y: nameY, px: namePx },
    code: hasCode ? { x: pad, y: nameY + namePx + gap, px: ptToPx(sizes.codePt) } : null,
    brand: { x: width - pad, y: height - brandPx - pad, px: brandPx },
  };
}

/** Where every part of the 300 dpi bitmap goes. */
export function bitmapLayout(widthMm: number, heightMm: number, hasCode: boolean): BitmapLayout {
  const sizes = labelSizes(widthMm, heightMm);
  const width = mmToPx(widthMm);
  const height = mmToPx(heightMm);
  return sizes.orientation === 'landscape'
    ? landscapeLayout(sizes, width, height, hasCode)
    : portraitLayout(sizes, width, height, hasCode);
}

/**
 * Shortens `text` from its end until it, followed by "…", fits `maxWidth`;
 * at least one character stays. Text that fits is returned unchanged.
 */
export function fitWithEllipsis(text: string, maxWidth: number, measure: (text: string) => number): string {
  if (measure(text) <= maxWidth) return text;
  // Whole code points, so an emoji is never cut in half.
  const chars = [...text];
  while (chars.length > 1 && measure(`${chars.join('')}…`) > maxWidth) chars.pop();
  return `${chars.join('')}…`;
}
