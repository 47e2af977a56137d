import type { Renter } from '../../service/types';
import type { BasketLine } from '../checkout/basket';
import { parseBasket, parseRenter } from '../checkout/kept-work';
import { isRecord } from '../../lib/is-record';

export type WizardStep = 'renter' | 'items' | 'review';

/** The wizard's work that survives a reload: its step, renter and basket. */
export type WizardWork = { step: WizardStep; renter: Renter | null; cart: BasketLine[] };

const STEPS: readonly WizardStep[] = ['renter', 'items', 'review'];

export function parseWizardWork(value: unknown): WizardWork | null {
  if (!isRecord(value)) return null;
  const renter = value.renter === null ? null : parseRenter(value.renter);
  const cart = parseBasket(value.cart);
  const step = STEPS.find((s) => s === value.step);
  if ((value.renter !== null && renter === null) || cart === null || step === undefined) return null;
  return { step, renter, cart };
}

/** The first step with nothing chosen yet is no work to bring back. */
export function wizardWorkToKeep(work: WizardWork): WizardWork | null {
  return work.renter === null && work.cart.length === 0 ? null : work;
}
