import { addToBasket, basketDetail, removeLine, setLineQuantity, type BasketLine } from './basket';
import type { BasketCandidate } from '../../service/types';

const talkie: BasketCandidate = { id: 102, name: 'Talkie', code: 'T-1', available_quantity: 2, is_consumable: false, item_id: 102 };
const unit: BasketCandidate = {
  id: 7,
  item_id: 101,
  item_variant_id: 7,
  name: 'Caisse · SN-7',
  code: 'V-7',
  available_quantity: 1,
  is_consumable: false,
  serial_number: 'SN-7',
};

describe('basket', () => {
  it('appends a new line, adds one to an item line and never counts a unit twice', () => {
    let cart: BasketLine[] = [];
    cart = addToBasket(cart, talkie);
    cart = addToBasket(cart, unit);
    cart = addToBasket(cart, talkie);
    cart = addToBasket(cart, { ...unit, offline: true });
    expect(cart).toEqual([
      { item_id: 102, item_variant_id: null, name: 'Talkie', code: 'T-1', quantity: 2, available_quantity: 2, is_consumable: false, serial_number: null, offline: false },
      { item_id: 101, item_variant_id: 7, name: 'Caisse · SN-7', code: 'V-7', quantity: 1, available_quantity: 1, is_consumable: false, serial_number: 'SN-7', offline: false },
    ]);
  });

  it('marks a line first added from the local catalogue as offline', () => {
    const cart = addToBasket(addToBasket([], { ...talkie, offline: true }), talkie);
    expect(cart).toMatchObject([{ item_id: 102, quantity: 2, offline: true }]);
  });

  it('takes the id as item id when the candidate has none, and an empty code when none', () => {
    const cart = addToBasket([], { id: 5, name: 'Gaffer', code: '', available_quantity: 0, is_consumable: true } as BasketCandidate);
    expect(cart[0]).toMatchObject({ item_id: 5, item_variant_id: null, code: '' });
  });

  it('sets and removes by identity, a missing variant counting as none', () => {
    let cart = addToBasket(addToBasket([], talkie), unit);
    cart = setLineQuantity(cart, 102, 5, undefined);
    cart = setLineQuantity(cart, 101, 3, null);
    expect(cart.map((l) => l.quantity)).toEqual([5, 1]);
    expect(basketDetail(cart)).toBe('Talkie ×5, Caisse · SN-7 ×1');
    cart = removeLine(cart, 101, 7);
    expect(basketDetail(cart)).toBe('Talkie ×5');
  });
});
