import { describe, expect, it } from 'vitest';
import { bitmapLayout, fitWithEllipsis, labelSizes, mmToPx, orientation, ptToPx, roundHalfUp } from './label-geometry';

describe('label geometry', () => {
  it.each([
    [90, 29, 'landscape'],
    [50, 50, 'portrait'],
    [29, 90, 'portrait'],
    [62, 29, 'landscape'],
  ] as const)('a %d x %d mm label is %s', (w, h, expected) => {
    expect(orientation(w, h)).toBe(expected);
  });

  it.each([
    [2.5, 30],
    [2, 24],
    [0.6, 7],
    [1, 12],
    [1.5, 18],
    [90, 1063],
    [29, 343],
    [50, 591],
    // 0.127 mm is exactly 1.5 px: half-up gives 2 despite floating point.
    [0.127, 2],
  ])('%d mm is %d px at 300 dpi', (mm, px) => {
    expect(mmToPx(mm)).toBe(px);
  });

  it.each([
    [5, 21],
    [7, 29],
    [18.85, 79],
    [13, 54],
    [20, 83],
    [14, 58],
  ])('%d pt is %d px', (pt, px) => {
    expect(ptToPx(pt)).toBe(px);
  });

  it('rounds halves up', () => {
    expect([roundHalfUp(22.5), roundHalfUp(87.5), roundHalfUp(22.49), roundHalfUp(-2.5)]).toEqual([23, 88, 22, -2]);
  });

  it('gives the 90 x 29 mm label its sizes in millimetres and points', () => {
    const sizes = labelSizes(90, 29);
    expect(sizes.qrMm).toBeCloseTo(25.2, 10);
    expect(sizes.namePt).toBeCloseTo(18.85, 10);
    expect(sizes).toMatchObject({ codePt: 13, badgePt: 5, brandPt: 7 });
  });

  it.each([
    // [W, H, name pt, code pt, QR mm]: bounds of each clamp.
    [90, 10, 14, 10, 8],
    [200, 50, 28, 20, 48],
    [20, 60, 12, 10, 16],
    [60, 100, 20, 14, 45],
  ])('clamps the sizes of a %d x %d mm label', (w, h, namePt, codePt, qrMm) => {
    expect(labelSizes(w, h)).toMatchObject({ namePt, codePt, qrMm });
  });

  it('lays out the 90 x 29 mm label with a code to the pixel', () => {
    expect(bitmapLayout(90, 29, true)).toEqual({
      orientation: 'landscape',
      width: 1063,
      height: 343,
      qr: { x: 30, y: 23, size: 298 },
      separator: { x: 352, y: 12, width: 7, height: 319 },
      column: { x: 383, width: 650 },
      lineGap: 7,
      badge: { x: 383, y: 88, px: 21 },
      name: { x: 383, y: 116, px: 79 },
      code: { x: 383, y: 202, px: 54 },
      brand: { x: 1033, y: 296, px: 29 },
    });
  });

  it('centres the text block again without a code line', () => {
    const layout = bitmapLayout(90, 29, false);
    expect(layout.orientation).toBe('landscape');
    if (layout.orientation !== 'landscape') return;
    expect(layout.badge.y).toBe(118);
    expect(layout.name.y).toBe(146);
    expect(layout.code).toBeNull();
    expect(layout.brand.y).toBe(296);
  });

  it('lays out the 50 x 50 mm label in portrait', () => {
    expect(bitmapLayout(50, 50, true)).toEqual({
      orientation: 'portrait',
      width: 591,
      height: 591,
      qr: { x: 163, y: 24, size: 266 },
      textWidth: 543,
      name: { x: 24, y: 302, px: 83 },
      code: { x: 24, y: 397, px: 58 },
      brand: { x: 567, y: 538, px: 29 },
    });
  });
});

describe('fitWithEllipsis', () => {
  // One unit per character.
  const measure = (text: string) => [...text].length;

  it.each([
    ['a name that fits', 20, 'a name that fits'],
    ['exactly ten', 11, 'exactly ten'],
    ['Perceuse à percussion', 10, 'Perceuse …'],
    ['Perceuse', 1, 'P…'],
    ['📦📦📦📦', 3, '📦📦…'],
  ])('fits %j into %d', (text, width, expected) => {
    expect(fitWithEllipsis(text, width, measure)).toBe(expected);
  });
});
