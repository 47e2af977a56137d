import { t } from '../../i18n/i18n';
import { createMovement, movementBody, type MovementBody } from '../../service/kiosk-api';
import { enqueueOffline } from '../../service/offline/offline-queue';
import type { MovementKind, MovementLineInput, Renter } from '../../service/types';
import type { WorkSummary } from '../../service/work-summary';
import { newWriteKey, writeKeyHeaders } from '../../service/write-key';
import { basketLineName, type BasketLine } from './basket';

export const MOVEMENTS_PATH = '/kiosk/movements';

export type MovementOutcome = 'new' | 'accepted' | 'queued';

/** One movement of a posting, with the key all its attempts and its queued copy share. */
export type PlannedMovement = {
  body: MovementBody;
  writeKey: string;
  lines: BasketLine[];
  outcome: MovementOutcome;
  /** The offline queue's id of its stored copy, once queued. */
  queueId?: string;
};

export type CheckoutPlan = {
  movements: PlannedMovement[];
  /** The basket and renter as they were when the posting started. */
  basket: BasketLine[];
  renterName: string;
};

export type PlanInput = {
  kind: MovementKind;
  renter: Pick<Renter, 'id' | 'name'> | null;
  cart: readonly BasketLine[];
  status: string;
  splitConsumables: boolean;
};

function lineInput(line: BasketLine): MovementLineInput {
  const input: MovementLineInput = { item_id: line.item_id, quantity: line.quantity };
  if (line.item_variant_id !== null) input.item_variant_id = line.item_variant_id;
  return input;
}

function validQuantity(quantity: number): boolean {
  return Number.isFinite(quantity) && quantity > 0;
}

/**
 * The movements a basket becomes: consumables split off a rental into their
 * own movement when so configured, else one movement. Each gets its write key
 * now, before any attempt.
 */
export function planCheckout({ kind, renter, cart, status, splitConsumables }: PlanInput): CheckoutPlan {
  if (kind === 'rental' && !renter) throw new Error('No renter selected');
  if (cart.length === 0) throw new Error(t('checkout.emptyCartHint'));
  const invalid = cart.find((line) => !validQuantity(line.quantity));
  if (invalid) throw new Error(t('checkoutFlow.zeroQuantityError', { name: invalid.name }));

  const groups: Array<[MovementKind, BasketLine[]]> =
    kind === 'rental' && splitConsumables
      ? [
          ['rental', cart.filter((line) => !line.is_consumable)],
          ['consumption', cart.filter((line) => line.is_consumable)],
        ]
      : [[kind, [...cart]]];

  return {
    basket: [...cart],
    renterName: renter?.name ?? '',
    movements: groups
      .filter(([, lines]) => lines.length > 0)
      .map(([movementKind, lines]) => ({
        body: movementBody(movementKind, renter?.id, lines.map(lineInput), status),
        writeKey: newWriteKey(),
        lines,
        outcome: 'new' as const,
      })),
  };
}

/** Posts, in order, the movements the service has not accepted yet; stops at the first failure. */
export async function postPlan(plan: CheckoutPlan): Promise<void> {
  for (const movement of plan.movements) {
    if (movement.outcome !== 'new') continue;
    const { kind, renter_id, lines, status } = movement.body;
    await createMovement(kind, renter_id, lines, status, movement.writeKey);
    movement.outcome = 'accepted';
  }
}

function movementSummary(movement: PlannedMovement, renterName: string): WorkSummary {
  return {
    kind: movement.body.kind,
    renterName,
    lines: movement.lines.map((line) => ({ name: basketLineName(line), quantity: line.quantity })),
  };
}

/** Stores every movement not yet accepted in the offline queue; true when all of them are safe there. */
export async function queuePlan(plan: CheckoutPlan): Promise<boolean> {
  for (const movement of plan.movements) {
    if (movement.outcome !== 'new') continue;
    const queueId = await enqueueOffline(
      {
        url: MOVEMENTS_PATH,
        method: 'POST',
        data: movement.body,
        headers: writeKeyHeaders(movement.writeKey),
        retryCount: 0,
        maxRetries: 3,
        status: 'pending',
        summary: movementSummary(movement, plan.renterName),
      },
      { queued: t('checkoutFlow.offlineQueued'), failed: t('checkoutFlow.queueFailed') },
    );
    if (queueId === null) return false;
    movement.outcome = 'queued';
    movement.queueId = queueId;
  }
  return true;
}

/** The queue ids of the movements stored in the offline queue. */
export function queuedIds(plan: CheckoutPlan): string[] {
  return plan.movements.flatMap((movement) => (movement.queueId === undefined ? [] : [movement.queueId]));
}

/** The basket lines whose movement the service has, or will have from the queue. */
export function settledLines(plan: CheckoutPlan): BasketLine[] {
  return plan.movements.filter((movement) => movement.outcome !== 'new').flatMap((movement) => movement.lines);
}
