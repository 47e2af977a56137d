import { bitmapLayout, fitWithEllipsis, type LandscapeLayout, type PortraitLayout } from './label-geometry';
import { encodePng, pngDataUrl } from './png-encode';
import { badgeText, BRAND, displayCode, MONO_STACK, portraitBrandText, SANS_STACK, type LabelContent } from './label-content';

const WHITE = '#ffffff';
const NAME_COLOUR = '#000000';
const CODE_COLOUR = '#222222';
const BADGE_COLOUR = '#888888';
const MUTED_COLOUR = '#999999';

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('Failed to load image'));
    image.src = src;
  });
}

type Ctx = CanvasRenderingContext2D;

function drawText(ctx: Ctx, text: string, x: number, y: number, font: string, colour: string, maxWidth?: number) {
  ctx.font = font;
  ctx.fillStyle = colour;
  if (maxWidth !== undefined && ctx.measureText(text).width > maxWidth) ctx.fillText(text, x, y, maxWidth);
  else ctx.fillText(text, x, y);
}

function drawQr(ctx: Ctx, qr: HTMLImageElement, box: { x: number; y: number; size: number }) {
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(qr, box.x, box.y, box.size, box.size);
}

function drawLandscape(ctx: Ctx, layout: LandscapeLayout, content: LabelContent, code: string, qr: HTMLImageElement) {
  drawQr(ctx, qr, layout.qr);
  const { separator } = layout;
  ctx.fillStyle = MUTED_COLOUR;
  ctx.fillRect(separator.x, separator.y, separator.width, separator.height);

  const { badge, name, brand } = layout;
  drawText(ctx, badgeText(content.labelType).toUpperCase(), badge.x, badge.y, `${badge.px}px ${SANS_STACK}`, BADGE_COLOUR);
  ctx.font = `bold ${name.px}px ${SANS_STACK}`;
  const shownName = fitWithEllipsis(content.name, layout.column.width, (text) => ctx.measureText(text).width);
  drawText(ctx, shownName, name.x, name.y, ctx.font, NAME_COLOUR);
  if (layout.code) drawText(ctx, code, layout.code.x, layout.code.y, `bold ${layout.code.px}px ${MONO_STACK}`, CODE_COLOUR);

  ctx.textAlign = 'right';
  drawText(ctx, BRAND, brand.x, brand.y, `${brand.px}px ${SANS_STACK}`, MUTED_COLOUR);
}

function drawPortrait(ctx: Ctx, layout: PortraitLayout, content: LabelContent, code: string, qr: HTMLImageElement) {
  drawQr(ctx, qr, layout.qr);
  const { name, brand } = layout;
  drawText(ctx, content.name, name.x, name.y, `bold ${name.px}px ${SANS_STACK}`, NAME_COLOUR, layout.textWidth);
  if (layout.code) {
    drawText(ctx, code, layout.code.x, layout.code.y, `bold ${layout.code.px}px ${MONO_STACK}`, CODE_COLOUR, layout.textWidth);
  }
  ctx.textAlign = 'right';
  drawText(ctx, portraitBrandText(content.labelType), brand.x, brand.y, `${brand.px}px ${SANS_STACK}`, MUTED_COLOUR);
}

/** The label as a 300 dpi PNG data URL. */
export async function renderLabelImage(content: LabelContent): Promise<string> {
  const qr = await loadImage(content.qrDataUrl);
  const code = displayCode(content.code);
  const layout = bitmapLayout(content.widthMm, content.heightMm, code !== '');
  const canvas = document.createElement('canvas');
  canvas.width = layout.width;
  canvas.height = layout.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('Canvas 2D is unavailable');
  ctx.fillStyle = WHITE;
  ctx.fillRect(0, 0, layout.width, layout.height);
  ctx.textBaseline = 'top';
  if (layout.orientation === 'landscape') drawLandscape(ctx, layout, content, code, qr);
  else drawPortrait(ctx, layout, content, code, qr);
  return pngDataUrl(await encodePng(ctx.getImageData(0, 0, layout.width, layout.height)));
}
