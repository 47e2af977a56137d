import { catalogueCandidate, toBasketCandidate, toLabelTarget, unitCandidate } from '../../service/mappings';
import type { CatalogueThing } from '../../service/offline/local-catalogue';
import type { BasketCandidate, Item, ItemVariant, LabelTarget, Renter, ScanResult } from '../../service/types';
import type { CockpitMode } from './cockpit-modes';

/** The item name of a holder message when the reply names no item. */
const UNNAMED_ITEM = 'Article';

export type ScanDecision =
  | { kind: 'unknown' }
  /** The service gave no reply and the local catalogue does not know the code. */
  | { kind: 'unknown-offline' }
  | { kind: 'unit-already-in-cart' }
  | { kind: 'add'; candidate: BasketCandidate; label: LabelTarget }
  | { kind: 'open-holder'; renter: Renter; itemName: string; otherHolders: string }
  | { kind: 'nothing' };

export interface ScanContext {
  mode: CockpitMode;
  /** Unit ids already in the basket. */
  basketVariantIds: ReadonlySet<number>;
}

function unitAddition(item: Item, variant: ItemVariant): { candidate: BasketCandidate; label: LabelTarget } {
  const candidate = unitCandidate(item, variant);
  return { candidate, label: toLabelTarget({ uuid: variant.uuid, name: item.name, code: candidate.code }, 'variant') };
}

function itemCandidate(item: Item): { kind: 'add'; candidate: BasketCandidate; label: LabelTarget } {
  return { kind: 'add', candidate: toBasketCandidate(item), label: toLabelTarget(item, 'item') };
}

/** Other holders than the opened renter, as "name (remaining)", joined by ", ". */
export function otherHoldersText(result: ScanResult, openedRenterId: number): string {
  return (result.active_movements ?? [])
    .filter((held) => held.renter.id !== openedRenterId)
    .map((held) => `${held.renter.name} (${held.remaining_quantity})`)
    .join(', ');
}

/** What a resolved code does on the cockpit, in the order the checks run. */
export function decideScan(result: ScanResult, context: ScanContext): ScanDecision {
  if (!result.found) return { kind: 'unknown' };
  const { item, variant, movement, renter } = result;

  if (variant && item) {
    if (context.basketVariantIds.has(variant.id)) return { kind: 'unit-already-in-cart' };
    return { kind: 'add', ...unitAddition(item, variant) };
  }

  const held = movement !== null && movement !== undefined && renter !== null && renter !== undefined;
  const inStock = item !== null && item !== undefined && item.available_quantity > 0;
  if (held && item && context.mode === 'rental' && inStock) return itemCandidate(item);
  if (held) {
    return { kind: 'open-holder', renter, itemName: item?.name ?? UNNAMED_ITEM, otherHolders: otherHoldersText(result, renter.id) };
  }
  if (item) return itemCandidate(item);
  return { kind: 'nothing' };
}

/**
 * What a code resolved from the local catalogue does: it is added, since
 * neither stock nor holders are known without the service; a unit already
 * in the basket is still refused.
 */
export function decideOfflineScan(thing: CatalogueThing | null, context: Pick<ScanContext, 'basketVariantIds'>): ScanDecision {
  if (!thing) return { kind: 'unknown-offline' };
  if (thing.variantId !== undefined && context.basketVariantIds.has(thing.variantId)) return { kind: 'unit-already-in-cart' };
  const label = toLabelTarget({ uuid: thing.uuid, name: thing.name, code: thing.code }, thing.kind === 'unit' ? 'variant' : 'item');
  return { kind: 'add', candidate: catalogueCandidate(thing), label };
}
