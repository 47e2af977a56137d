import { describe, expect, it } from 'vitest';
import { buildLabelHtml, escapeHtml, joinLabels } from './label-html';
import type { LabelContent } from './label-content';

const UUID = '3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b';
const QR = 'data:image/png;base64,iVBORw0KGgo=';

function content(patch: Partial<LabelContent> = {}): LabelContent {
  return { qrDataUrl: QR, name: 'Perceuse', code: 'PER-001', widthMm: 90, heightMm: 29, labelType: 'item', ...patch };
}

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

const text = (doc: Document, part: string) => doc.querySelector(`.ledrona-label__${part}`)?.textContent ?? null;

describe('escapeHtml', () => {
  it.each([
    ['a & b', 'a &amp; b'],
    ['<b>"x"</b>', '&lt;b&gt;&quot;x&quot;&lt;/b&gt;'],
    ['&lt;', '&amp;lt;'],
    ["l'outil", "l'outil"],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ])('escapes %j as %j', (input, expected) => {
    expect(escapeHtml(input)).toBe(expected);
  });
});

describe('buildLabelHtml', () => {
  it('lays out a landscape label: QR, separator, badge, name, code and brand', () => {
    const doc = parse(buildLabelHtml(content()));
    const label = doc.querySelector('.ledrona-label');
    expect(label?.classList.contains('ledrona-label--landscape')).toBe(true);
    expect(doc.querySelector('img')?.getAttribute('src')).toBe(QR);
    expect(doc.querySelector('img')?.getAttribute('alt')).toBe('QR');
    expect(doc.querySelector('.ledrona-label__separator')).not.toBeNull();
    expect(text(doc, 'badge')).toBe('📦 Article');
    expect(text(doc, 'name')).toBe('Perceuse');
    expect(text(doc, 'code')).toBe('PER-001');
    expect(text(doc, 'brand')).toBe('LEDRONA');
  });

  it('sizes the label, its page and its parts from the label size', () => {
    const css = parse(buildLabelHtml(content())).querySelector('style')?.textContent ?? '';
    expect(css).toContain('width:90mm;height:29mm;overflow:hidden');
    expect(css).toContain('@page{size:90mm 29mm;margin:0}');
    expect(css).toContain('.ledrona-label__qr{width:25.2mm;height:25.2mm');
    expect(css).toContain('.ledrona-label__name{font-size:18.85pt;font-weight:bold;line-height:1.15');
    expect(css).toContain('.ledrona-label__code{font-size:13pt');
    expect(css).toContain('-webkit-line-clamp:2');
    expect(css).toContain('.ledrona-label:not(:last-of-type){break-after:page');
  });

  it.each([UUID, UUID.toUpperCase(), ''])('leaves the code line out for the code %j', (code) => {
    for (const size of [{ widthMm: 90, heightMm: 29 }, { widthMm: 50, heightMm: 50 }]) {
      const doc = parse(buildLabelHtml(content({ code, ...size })));
      expect(doc.querySelector('.ledrona-label__code')).toBeNull();
    }
  });

  it('prints names and codes with markup characters literally', () => {
    const doc = parse(buildLabelHtml(content({ name: 'Câble <XLR> & "jack"', code: 'A&B<1>"' })));
    expect(text(doc, 'name')).toBe('Câble <XLR> & "jack"');
    expect(text(doc, 'code')).toBe('A&B<1>"');
    expect(doc.querySelectorAll('.ledrona-label *').length).toBe(7);
  });

  it('makes a square label portrait, with the person icon before the brand for a renter', () => {
    const doc = parse(buildLabelHtml(content({ widthMm: 50, heightMm: 50, labelType: 'renter', name: 'Alice' })));
    expect(doc.querySelector('.ledrona-label--portrait')).not.toBeNull();
    expect(doc.querySelector('.ledrona-label__separator')).toBeNull();
    expect(doc.querySelector('.ledrona-label__badge')).toBeNull();
    expect(text(doc, 'brand')).toBe('👤 LEDRONA');
    const css = doc.querySelector('style')?.textContent ?? '';
    expect(css).toContain('.ledrona-label__qr{width:22.5mm;height:22.5mm');
    expect(css).toContain('.ledrona-label__name{font-size:20pt');
    expect(css).toContain('text-overflow:ellipsis');
  });

  it('never puts the person icon on a landscape label', () => {
    const doc = parse(buildLabelHtml(content({ labelType: 'renter' })));
    expect(text(doc, 'brand')).toBe('LEDRONA');
    expect(text(doc, 'badge')).toBe('👤 Bénévole');
  });

  it('shows a variant badge in upper case', () => {
    const doc = parse(buildLabelHtml(content({ labelType: 'variant' })));
    expect(text(doc, 'badge')).toBe('📦 Variante');
    expect(doc.querySelector('style')?.textContent).toMatch(/\.ledrona-label__badge\{[^}]*text-transform:uppercase/);
  });

  it('joins several labels into one document in order', () => {
    const html = joinLabels(['A', 'B', 'C'].map((name) => buildLabelHtml(content({ name }))));
    const names = [...parse(html).querySelectorAll('.ledrona-label__name')].map((n) => n.textContent);
    expect(names).toEqual(['A', 'B', 'C']);
  });
});
