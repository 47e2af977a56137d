import { describe, expect, it } from 'vitest';
import { badgeText, displayCode, isUuid, labelKind, portraitBrandText, qrPayload } from './label-content';

const UUID = '3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b';

describe('label content rules', () => {
  it.each([
    [UUID, true],
    [UUID.toUpperCase(), true],
    [` ${UUID}`, false],
    [`${UUID}x`, false],
    ['3f2b8c1e9a4d4e6f8b7a1c2d3e4f5a6b', false],
    ['3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6g', false],
    ['ITM-MAG-001', false],
    ['', false],
  ])('isUuid(%j) is %s', (text, expected) => {
    expect(isUuid(text)).toBe(expected);
  });

  it.each([
    ['PER-001', 'PER-001'],
    [UUID, ''],
    [UUID.toUpperCase(), ''],
    ['', ''],
    [null, ''],
  ])('prints the code %j as %j', (code, expected) => {
    expect(displayCode(code)).toBe(expected);
  });

  it.each([
    ['item', 'i', '📦 Article', 'LEDRONA'],
    ['variant', 'v', '📦 Variante', 'LEDRONA'],
    ['renter', 'c', '👤 Bénévole', '👤 LEDRONA'],
    [undefined, 'i', '📦 Article', 'LEDRONA'],
  ] as const)('a %s label has the letter %s, badge %j, portrait brand %j', (type, letter, badge, brand) => {
    expect(labelKind(type).letter).toBe(letter);
    expect(badgeText(type)).toBe(badge);
    expect(portraitBrandText(type)).toBe(brand);
  });

  it('keeps the uuid of the payload exactly as given', () => {
    expect(qrPayload('i', UUID.toUpperCase())).toBe(`LDR:1:i:${UUID.toUpperCase()}`);
  });
});
