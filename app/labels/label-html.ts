import { labelSizes, orientation } from './label-geometry';
import { badgeText, BRAND, displayCode, MONO_STACK, portraitBrandText, SANS_STACK, type LabelContent } from './label-content';

/** "&" first, then "<", ">" and the double quote. */
export function escapeHtml(text: string | null | undefined): string {
  if (!text) return '';
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// Sizes in the label's own units, without floating-point noise (25.200000000000003).
const css = (value: number) => String(Number(value.toFixed(4)));
const mm = (value: number) => `${css(value)}mm`;
const pt = (value: number) => `${css(value)}pt`;

function landscapeMarkup(content: LabelContent, code: string): string {
  const codeLine = code ? `<div class="ledrona-label__code">${escapeHtml(code)}</div>` : '';
  return (
    `<div class="ledrona-label ledrona-label--landscape">` +
    `<img class="ledrona-label__qr" src="${escapeHtml(content.qrDataUrl)}" alt="QR">` +
    `<div class="ledrona-label__separator"></div>` +
    `<div class="ledrona-label__text">` +
    `<div class="ledrona-label__badge">${escapeHtml(badgeText(content.labelType))}</div>` +
    `<div class="ledrona-label__name">${escapeHtml(content.name)}</div>` +
    codeLine +
    `<div class="ledrona-label__brand">${BRAND}</div>` +
    `</div></div>`
  );
}

function portraitMarkup(content: LabelContent, code: string): string {
  const codeLine = code ? `<div class="ledrona-label__code">${escapeHtml(code)}</div>` : '';
  return (
    `<div class="ledrona-label ledrona-label--portrait">` +
    `<img class="ledrona-label__qr" src="${escapeHtml(content.qrDataUrl)}" alt="QR">` +
    `<div class="ledrona-label__name">${escapeHtml(content.name)}</div>` +
    codeLine +
    `<div class="ledrona-label__brand">${escapeHtml(portraitBrandText(content.labelType))}</div>` +
    `</div>`
  );
}

function styles(content: LabelContent): string {
  const W = content.widthMm;
  const H = content.heightMm;
  const sizes = labelSizes(W, H);
  const shared =
    `.ledrona-label{box-sizing:border-box;width:${mm(W)};height:${mm(H)};overflow:hidden;background:#fff;` +
    `font-family:${SANS_STACK};color:#000;display:flex}` +
    `.ledrona-label:not(:last-of-type){break-after:page;page-break-after:always}` +
    `.ledrona-label *{box-sizing:border-box;margin:0}` +
    `.ledrona-label__qr{width:${mm(sizes.qrMm)};height:${mm(sizes.qrMm)};flex-shrink:0;image-rendering:pixelated}` +
    `.ledrona-label__name{font-size:${pt(sizes.namePt)};font-weight:bold;line-height:1.15;color:#000}` +
    `.ledrona-label__code{font-size:${pt(sizes.codePt)};font-family:${MONO_STACK};font-weight:bold;` +
    `letter-spacing:0.5pt;color:#222222}` +
    `.ledrona-label__brand{font-size:${pt(sizes.brandPt)};color:#999999;letter-spacing:1.5pt;text-transform:uppercase}` +
    `@page{size:${mm(W)} ${mm(H)};margin:0}` +
    `@media print{html,body{margin:0;padding:0}}`;
  const layout =
    sizes.orientation === 'landscape'
      ? `.ledrona-label--landscape{flex-direction:row;align-items:center;gap:2mm;padding:1.5mm 2.5mm}` +
        `.ledrona-label--landscape .ledrona-label__separator{width:0.6mm;flex-shrink:0;align-self:stretch;` +
        `margin:1mm 0;background:#999999;border-radius:0.3mm}` +
        `.ledrona-label--landscape .ledrona-label__text{flex:1 1 0;min-width:0;overflow:hidden;display:flex;` +
        `flex-direction:column;gap:0.6mm}` +
        `.ledrona-label__badge{font-size:5pt;color:#888888;text-transform:uppercase;letter-spacing:0.5pt}` +
        `.ledrona-label--landscape .ledrona-label__name{display:-webkit-box;-webkit-box-orient:vertical;` +
        `-webkit-line-clamp:2;line-clamp:2;overflow:hidden;overflow-wrap:anywhere}`
      : `.ledrona-label--portrait{flex-direction:column;align-items:center;gap:1mm;padding:2mm;text-align:center}` +
        `.ledrona-label--portrait .ledrona-label__name,.ledrona-label--portrait .ledrona-label__code{max-width:100%;` +
        `white-space:nowrap;overflow:hidden;text-overflow:ellipsis}` +
        `.ledrona-label--portrait .ledrona-label__brand{margin-top:auto}`;
  return `<style>${shared}${layout}</style>`;
}

/** One label's HTML fragment followed by its style block. */
export function buildLabelHtml(content: LabelContent): string {
  const code = displayCode(content.code);
  const markup =
    orientation(content.widthMm, content.heightMm) === 'landscape' ? landscapeMarkup(content, code) : portraitMarkup(content, code);
  return `${markup}\n${styles(content)}`;
}

/** Several labels print as one document, in order. */
export function joinLabels(fragments: readonly string[]): string {
  return fragments.join('\n');
}
