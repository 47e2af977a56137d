import { t } from '../i18n/i18n';
import type {
  BasketCandidate,
  Item,
  ItemVariant,
  LabelTarget,
  LabelTargetType,
  OpenRentalItem,
  Renter,
  ReturnState,
  SearchResult,
} from './types';
import type { CatalogueThing } from './offline/local-catalogue';
import { lineQuantity } from './return-booking';

export function rentalStatusLabel(status: string): string {
  switch (status) {
    case 'ongoing':
      return t('rentalStatus.ongoing');
    case 'in_treatment':
    case 'draft':
      return t('rentalStatus.in_treatment');
    case 'overdue':
      return t('rentalStatus.overdue');
    default:
      return status;
  }
}

export type RentalStatusTone = 'blue' | 'grey' | 'red' | 'neutral';

/** Badge colour of a rental status; the screens map the tone to their palette. */
export function rentalStatusStyle(status: string): RentalStatusTone {
  switch (status) {
    case 'ongoing':
      return 'blue';
    case 'in_treatment':
    case 'draft':
      return 'grey';
    case 'overdue':
      return 'red';
    default:
      return 'neutral';
  }
}

/** A scanned item or unit, as the cockpit hands it on. */
export type ScannedThing = {
  id: number;
  item_id?: number;
  item_variant_id?: number;
  /** The scan reply's item may name its unit this way. */
  variant_id?: number;
  name: string;
  code?: string | null;
  available_quantity?: number;
  is_consumable?: boolean;
  serial_number?: string;
  variant_uuid?: string;
};

export function toBasketCandidate(thing: ScannedThing): BasketCandidate {
  const candidate: BasketCandidate = {
    id: thing.id,
    item_id: thing.item_id ?? thing.id,
    name: thing.name,
    code: thing.code ?? '',
    available_quantity: thing.available_quantity ?? 0,
    is_consumable: thing.is_consumable ?? false,
  };
  const variantId = thing.item_variant_id ?? thing.variant_id;
  if (variantId !== undefined) candidate.item_variant_id = variantId;
  if (thing.serial_number !== undefined) candidate.serial_number = thing.serial_number;
  if (thing.variant_uuid !== undefined) candidate.variant_uuid = thing.variant_uuid;
  return candidate;
}

/** A scanned serial-numbered unit: its own id, uuid, code and serial number, under its item. */
export function unitCandidate(item: Pick<Item, 'id' | 'name' | 'code'>, variant: ItemVariant): BasketCandidate {
  return toBasketCandidate({
    id: item.id,
    item_id: item.id,
    item_variant_id: variant.id,
    variant_uuid: variant.uuid,
    name: item.name,
    code: variant.code || item.code,
    available_quantity: variant.is_available ? 1 : 0,
    is_consumable: false,
    serial_number: variant.serial_number,
  });
}

/** A thing the local catalogue resolved: its stock is unknown, so it says so. */
export function catalogueCandidate(thing: CatalogueThing): BasketCandidate {
  const candidate: BasketCandidate = {
    id: thing.itemId,
    item_id: thing.itemId,
    name: thing.name,
    code: thing.code,
    available_quantity: 0,
    is_consumable: thing.isConsumable,
    offline: true,
  };
  if (thing.variantId !== undefined) {
    candidate.item_variant_id = thing.variantId;
    candidate.variant_uuid = thing.uuid;
  }
  if (thing.serialNumber !== undefined) candidate.serial_number = thing.serialNumber;
  return candidate;
}

export function searchResultToBasketCandidate(result: SearchResult): BasketCandidate {
  if (result.type === 'variant') {
    const candidate: BasketCandidate = {
      id: result.id,
      item_id: result.item_id ?? result.id,
      item_variant_id: result.id,
      name: result.serial_number ? `${result.name} · ${result.serial_number}` : result.name,
      code: result.code,
      available_quantity: result.is_available ? 1 : 0,
      is_consumable: false,
      variant_uuid: result.uuid,
    };
    if (result.serial_number !== undefined) candidate.serial_number = result.serial_number;
    if (result.offline) candidate.offline = true;
    return candidate;
  }
  const candidate: BasketCandidate = {
    id: result.id,
    item_id: result.id,
    name: result.name,
    code: result.code,
    available_quantity: result.available_quantity ?? 0,
    is_consumable: result.is_consumable ?? false,
  };
  if (result.offline) candidate.offline = true;
  return candidate;
}

/**
 * What is still out comes back by default; a settled line gets a state of 0
 * that takes no return. Consumables are settled without a state.
 */
export function initialReturnStates(items: readonly OpenRentalItem[]): ReturnState[] {
  return items
    .filter((item) => !item.is_consumable)
    .map((item) => ({
      item_id: item.item_id,
      name: item.name,
      total_quantity: lineQuantity(item),
      returned_quantity: lineQuantity(item),
      lost_quantity: 0,
      damaged_quantity: 0,
      sold_quantity: 0,
      kept_quantity: 0,
      is_consumable: false,
    }));
}

export type LabelSource = {
  uuid: string;
  name?: string | null;
  serial_number?: string | null;
  code?: string | null;
};

/** A renter's badge: its uuid, name and phone (as the code line, empty when none). */
export function toRenterLabelTarget(renter: Renter): LabelTarget {
  return { uuid: renter.uuid, name: renter.name, code: renter.phone ?? '', type: 'renter' };
}

export function toLabelTarget(record: LabelSource, type: LabelTargetType): LabelTarget {
  return {
    uuid: record.uuid,
    name: record.name ?? record.serial_number ?? '',
    code: record.code ?? '',
    type,
  };
}
