import { describe, expect, it } from 'vitest';
import type { Item, ItemVariant, Renter, ScanResult } from '../../service/types';
import { checkoutKind, visibleModes, type CockpitMode } from './cockpit-modes';
import type { CatalogueThing } from '../../service/offline/local-catalogue';
import { decideOfflineScan, decideScan } from './scan-decision';

const item = (available_quantity: number): Item => ({
  id: 4,
  uuid: 'item-4',
  name: 'Perceuse',
  code: 'PER-1',
  quantity: 5,
  available_quantity,
  is_consumable: false,
});
const unit = (is_available: boolean, code = 'PER-1-SN9'): ItemVariant => ({ id: 90, uuid: 'var-90', serial_number: 'SN9', code, is_available });
const holder: Renter = { id: 3, uuid: 'ren-3', name: 'Ana', phone: '079' };

function reply(parts: Partial<ScanResult>): ScanResult {
  return { found: true, item: null, variant: null, movement: null, renter: null, ...parts };
}

const heldReply = (available: number) => reply({ item: item(available), movement: { id: 11 }, renter: holder });

describe('decideScan', () => {
  it.each<[string, ScanResult, CockpitMode, number[], string]>([
    ['not found', reply({ found: false }), 'rental', [], 'unknown'],
    ['a unit already in the basket', reply({ item: item(0), variant: unit(true) }), 'rental', [90], 'unit-already-in-cart'],
    ['a lent-out unit (units come before holders)', reply({ item: item(0), variant: unit(false), movement: { id: 1 }, renter: holder }), 'return', [], 'add'],
    ['a held item with stock in rental mode', heldReply(2), 'rental', [], 'add'],
    ['a held item with stock in sale mode', heldReply(2), 'sale', [], 'open-holder'],
    ['a held item with stock in return mode', heldReply(2), 'return', [], 'open-holder'],
    ['a held item with stock in session mode', heldReply(2), 'session', [], 'open-holder'],
    ['a held item with stock in consumption mode', heldReply(2), 'consumption', [], 'open-holder'],
    ['a held item without stock in rental mode', heldReply(0), 'rental', [], 'open-holder'],
    ['a free item in sale mode', reply({ item: item(1) }), 'sale', [], 'add'],
    ['a found reply without item or holder', reply({}), 'rental', [], 'nothing'],
  ])('%s → %s', (_case, result, mode, inBasket, expected) => {
    expect(decideScan(result, { mode, basketVariantIds: new Set(inBasket) }).kind).toBe(expected);
  });

  it.each([
    [true, 'PER-1-SN9', 1, 'PER-1-SN9'],
    [false, '', 0, 'PER-1'],
  ])('a unit (available %s, code "%s") is added with its own identity', (available, code, stock, shownCode) => {
    const decision = decideScan(reply({ item: item(3), variant: unit(available, code) }), { mode: 'rental', basketVariantIds: new Set() });
    expect(decision).toEqual({
      kind: 'add',
      candidate: {
        id: 4,
        item_id: 4,
        item_variant_id: 90,
        variant_uuid: 'var-90',
        name: 'Perceuse',
        code: shownCode,
        available_quantity: stock,
        is_consumable: false,
        serial_number: 'SN9',
      },
      label: { uuid: 'var-90', name: 'Perceuse', code: shownCode, type: 'variant' },
      // An available unit is held by nobody; a lent one is.
      unheld: available,
    });
  });

  it('an item is added with an item label', () => {
    const decision = decideScan(reply({ item: item(2) }), { mode: 'rental', basketVariantIds: new Set() });
    expect(decision).toMatchObject({
      kind: 'add',
      candidate: { item_id: 4, name: 'Perceuse', code: 'PER-1', available_quantity: 2, is_consumable: false },
      label: { uuid: 'item-4', name: 'Perceuse', code: 'PER-1', type: 'item' },
      unheld: true,
    });
  });

  it('a held item added from its stock is not said to be held by nobody', () => {
    expect(decideScan(heldReply(2), { mode: 'rental', basketVariantIds: new Set() })).toMatchObject({ kind: 'add', unheld: false });
  });

  it.each([
    [[], ''],
    [[{ renter: { id: 3, name: 'Ana' }, remaining_quantity: 1 }], ''],
    [
      [
        { renter: { id: 3, name: 'Ana' }, remaining_quantity: 1 },
        { renter: { id: 5, name: 'Bo' }, remaining_quantity: 2 },
        { renter: { id: 6, name: 'Cy' }, remaining_quantity: 1 },
      ],
      'Bo (2), Cy (1)',
    ],
  ])('lists the other holders of a held item (%j)', (active_movements, text) => {
    const decision = decideScan({ ...heldReply(0), active_movements }, { mode: 'return', basketVariantIds: new Set() });
    expect(decision).toEqual({ kind: 'open-holder', renter: holder, itemName: 'Perceuse', otherHolders: text });
  });

  it('names a held thing "Article" when the reply has no item', () => {
    const decision = decideScan(reply({ movement: { id: 1 }, renter: holder }), { mode: 'rental', basketVariantIds: new Set() });
    expect(decision).toMatchObject({ kind: 'open-holder', itemName: 'Article' });
  });
});

describe('modes', () => {
  it.each([
    [true, false, ['rental', 'sale', 'return', 'session']],
    [false, false, ['rental', 'return', 'session']],
    [true, true, ['rental', 'sale', 'return', 'session', 'consumption']],
  ])('sale %s, consumption %s shows %j in tab order', (showSaleMode, showConsumptionMode, modes) => {
    expect(visibleModes({ showSaleMode, showConsumptionMode }).map((m) => m.mode)).toEqual(modes);
  });

  it.each([
    ['rental', 'rental'],
    ['sale', 'sale'],
    ['return', 'rental'],
    ['session', 'rental'],
    ['consumption', 'consumption'],
  ] as const)('%s mode posts %s movements', (mode, kind) => {
    expect(checkoutKind(mode)).toBe(kind);
  });
});

describe('decideOfflineScan', () => {
  const drill: CatalogueThing = { kind: 'item', itemId: 4, uuid: 'item-4', name: 'Perceuse', code: 'PER-1', isConsumable: false };
  const drillUnit: CatalogueThing = { ...drill, kind: 'unit', uuid: 'var-90', code: 'PER-1-SN9', variantId: 90, serialNumber: 'SN9' };

  it.each<[string, CatalogueThing | null, number[], string]>([
    ['a code the catalogue does not know', null, [], 'unknown-offline'],
    ['a known item, whatever its stock or holders', drill, [], 'add'],
    ['a known unit', drillUnit, [], 'add'],
    ['a unit already in the basket', drillUnit, [90], 'unit-already-in-cart'],
    ['another unit than the one in the basket', drillUnit, [91], 'add'],
  ])('%s → %s', (_case, thing, inBasket, expected) => {
    expect(decideOfflineScan(thing, { basketVariantIds: new Set(inBasket) }).kind).toBe(expected);
  });

  it('adds a unit marked offline, with no stock figure, and its label', () => {
    expect(decideOfflineScan(drillUnit, { basketVariantIds: new Set() })).toEqual({
      kind: 'add',
      candidate: {
        id: 4,
        item_id: 4,
        item_variant_id: 90,
        variant_uuid: 'var-90',
        name: 'Perceuse',
        code: 'PER-1-SN9',
        available_quantity: 0,
        is_consumable: false,
        serial_number: 'SN9',
        offline: true,
      },
      label: { uuid: 'var-90', name: 'Perceuse', code: 'PER-1-SN9', type: 'variant' },
      // Without the service nobody knows who holds it.
      unheld: false,
    });
  });
});
