import { describe, expect, it } from 'vitest';
import { isThingLabelCode, normalizeScanCode, renterBadgeUuid } from './scan-code';

const UUID = '3f2b9c1e-8a4d-4e6f-9b0a-1c2d3e4f5a6b';

describe('normalizeScanCode', () => {
  it.each([
    ['a plain code with a carriage return', 'ITM-MAG-001\r', 'ITM-MAG-001'],
    ['blanks, tabs and a byte-order mark anywhere', '\uFEFF ITM\t-001\u007F \n', 'ITM-001'],
    ['only control characters', '\u0000\u0001\r\n\u001F\u007F', ''],
    ['an already canonical label', `LDR:1:i:${UUID}`, `LDR:1:i:${UUID}`],
    ['lower-case prefix, ";" separators, upper-case letter and UUID', `ldr;1;V;${UUID.toUpperCase()}`, `LDR:1:v:${UUID}`],
    ['mixed separators', `LdR|1;c:${UUID}`, `LDR:1:c:${UUID}`],
    ['control characters inside a label', `LDR:1:i:\r${UUID}\n`, `LDR:1:i:${UUID}`],
    ['a 35-character last part', `ldr;1;I;${UUID.slice(1)}`, `ldr;1;I;${UUID.slice(1)}`],
    ['a 37-character last part', `ldr;1;I;${UUID}a`, `ldr;1;I;${UUID}a`],
    ['a version other than 1', `LDR:2:i:${UUID}`, `LDR:2:i:${UUID}`],
    ['another separator', `LDR-1-i-${UUID}`, `LDR-1-i-${UUID}`],
    ['a non-hex character in the UUID', `LDR:1:i:${UUID.replace('f', 'g')}`, `LDR:1:i:${UUID.replace('f', 'g')}`],
    ['a digit as kind', `LDR:1:7:${UUID}`, `LDR:1:7:${UUID}`],
    ['text around a label', `x LDR:1:i:${UUID}`, `x LDR:1:i:${UUID}`],
  ])('%s', (_label, input, output) => {
    expect(normalizeScanCode(input)).toBe(output);
  });
});

describe('label codes read back', () => {
  it.each([
    ['a badge with a UUID', `LDR:1:c:${UUID}`, UUID, false],
    ['a badge mangled as normalizeScanCode allows', `ldr;1|C;${UUID.toUpperCase()}\r`, UUID.toUpperCase(), false],
    ["a badge with the demo's short id", 'LDR:1:c:renter-1', 'renter-1', false],
    ['an item label with a short id', 'ldr|1|I|item-101', null, true],
    ['a unit label', `LDR:1:v:${UUID}`, null, true],
    ['a badge with nothing after the kind', 'LDR:1:c:', null, false],
    ['a badge with a blank inside its id', 'LDR:1:c:renter 1', null, false],
    ['another version', 'LDR:2:c:renter-1', null, false],
    ['an item code', 'ITM-MAG-001', null, false],
    ['a name', 'Equipe Cuisine', null, false],
  ])('%s', (_label, input, uuid, thing) => {
    expect(renterBadgeUuid(input)).toBe(uuid);
    expect(isThingLabelCode(input)).toBe(thing);
  });
});
