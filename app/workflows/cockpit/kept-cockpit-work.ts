import type { Renter } from '../../service/types';
import type { BasketLine } from '../checkout/basket';
import { parseBasket, parseRenter } from '../checkout/kept-work';
import { isRecord } from '../../lib/is-record';
import { MODES, type CockpitMode } from './cockpit-modes';

/** The cockpit's work that survives a reload: renter, tab and basket. */
export type CockpitWork = { renter: Renter | null; mode: CockpitMode; cart: BasketLine[] };

export function parseCockpitWork(value: unknown): CockpitWork | null {
  if (!isRecord(value)) return null;
  const renter = value.renter === null ? null : parseRenter(value.renter);
  const cart = parseBasket(value.cart);
  const mode = MODES.find((info) => info.mode === value.mode)?.mode;
  if ((value.renter !== null && renter === null) || cart === null || mode === undefined) return null;
  return { renter, mode, cart };
}

/** A tab chosen on an empty cockpit is no work to bring back. */
export function cockpitWorkToKeep(work: CockpitWork): CockpitWork | null {
  return work.renter === null && work.cart.length === 0 ? null : work;
}
