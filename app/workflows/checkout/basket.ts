import type { BasketCandidate } from '../../service/types';

export type BasketLine = {
  item_id: number;
  item_variant_id: number | null;
  name: string;
  code: string;
  quantity: number;
  available_quantity: number;
  is_consumable: boolean;
  serial_number: string | null;
  /** Added while the service could not be reached: its stock is unknown. */
  offline: boolean;
};

export const ADD_DEDUP_MS = 250;

/** A line's identity: the item and its unit, if any. */
export function lineKey(itemId: number, variantId: number | null | undefined): string {
  return `${itemId}:${variantId ?? ''}`;
}

export function candidateIdentity(candidate: BasketCandidate): { itemId: number; variantId: number | null } {
  return { itemId: candidate.item_id ?? candidate.id, variantId: candidate.item_variant_id ?? null };
}

/** The basket with the candidate added: a unit never twice, an item one more. */
export function addToBasket(cart: readonly BasketLine[], candidate: BasketCandidate): BasketLine[] {
  const { itemId, variantId } = candidateIdentity(candidate);
  const key = lineKey(itemId, variantId);
  const existing = cart.find((line) => lineKey(line.item_id, line.item_variant_id) === key);
  if (existing) {
    if (existing.item_variant_id !== null) return [...cart];
    return cart.map((line) => (line === existing ? { ...line, quantity: line.quantity + 1 } : line));
  }
  return [
    ...cart,
    {
      item_id: itemId,
      item_variant_id: variantId,
      name: candidate.name,
      code: candidate.code ?? '',
      quantity: 1,
      available_quantity: candidate.available_quantity,
      is_consumable: candidate.is_consumable,
      serial_number: candidate.serial_number ?? null,
      offline: candidate.offline === true,
    },
  ];
}

export function setLineQuantity(cart: readonly BasketLine[], itemId: number, quantity: number, variantId: number | null | undefined): BasketLine[] {
  const key = lineKey(itemId, variantId);
  return cart.map((line) => (lineKey(line.item_id, line.item_variant_id) === key ? { ...line, quantity } : line));
}

export function removeLine(cart: readonly BasketLine[], itemId: number, variantId: number | null | undefined): BasketLine[] {
  const key = lineKey(itemId, variantId);
  return cart.filter((line) => lineKey(line.item_id, line.item_variant_id) !== key);
}

/** A unit is named with its serial number, unless its name already carries it. */
export function basketLineName(line: Pick<BasketLine, 'name' | 'serial_number'>): string {
  const serial = line.serial_number;
  return serial && !line.name.includes(serial) ? `${line.name} — ${serial}` : line.name;
}

/** "Talkie — SN-4 ×1, Gaffer ×1" */
export function basketDetail(cart: readonly BasketLine[]): string {
  return cart.map((line) => `${basketLineName(line)} ×${line.quantity}`).join(', ');
}
