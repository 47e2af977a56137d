import { Loader2, UserRound } from 'lucide-react';
import { useState } from 'react';
import type { LabelTarget, Renter } from '../../service/types';
import { CheckoutPane, type ChangeCodeRequest, type CreateItemRequest, type CreateVariantRequest } from '../checkout/checkout-pane';
import type { CheckoutFlow } from '../checkout/use-checkout-flow';
import { ReturnPane } from '../returns/return-pane';
import type { ReturnFlow } from '../returns/use-return-flow';
import { filterRentals } from './session-filter';
import { SESSION_TEXTS } from './session-texts';

type Part = 'checkout' | 'return';

export interface SessionViewProps {
  checkout: CheckoutFlow;
  returns: ReturnFlow;
  renter: Renter | null;
  onManualCode: (code: string) => Promise<unknown>;
  /** Starts the given postings at the same time (the cockpit tracks their outcome). */
  submitTogether: (starts: ReadonlyArray<readonly [Part, () => Promise<unknown>]>) => Promise<void>;
  onPrint: (target: LabelTarget) => void;
  onBatchPrint: () => void;
  onCreateItem: (request: CreateItemRequest) => void;
  onCreateVariant: (request: CreateVariantRequest) => void;
  onChangeCode: (request: ChangeCodeRequest) => void;
  onScanBurst: (code: string) => Promise<boolean>;
}

/** One renter's return and new checkout, side by side, confirmed with one button. */
export function SessionView({ checkout, returns, renter, onManualCode, submitTogether, ...paneCallbacks }: SessionViewProps) {
  const [filter, setFilter] = useState('');

  if (!renter) {
    return (
      <div lang="fr" className="flex flex-col items-center gap-3 py-10 text-center text-lg text-slate-600 dark:text-slate-300">
        <UserRound aria-hidden className="size-12 text-slate-400" />
        <p>{SESSION_TEXTS.selectVolunteer}</p>
      </div>
    );
  }

  const returnPending = returns.returnMutation.isPending;
  const checkoutPending = checkout.rentalMutation.isPending;
  const canReturn = returns.selectedRental !== null && !returnPending;
  const canSubmit = !checkoutPending && (checkout.canCheckout || canReturn);

  const submit = () => {
    const starts: Array<readonly [Part, () => Promise<unknown>]> = [];
    if (canReturn) starts.push(['return', () => returns.returnMutation.mutateAsync()]);
    if (checkout.canCheckout) starts.push(['checkout', () => checkout.rentalMutation.mutateAsync()]);
    void submitTogether(starts);
  };

  return (
    <div className="flex flex-col gap-4">
      <div lang="fr" className="flex flex-wrap items-center gap-3">
        <input
          type="search"
          aria-label={SESSION_TEXTS.filterPlaceholder}
          placeholder={SESSION_TEXTS.filterPlaceholder}
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          className="h-12 min-w-0 flex-1 rounded-xl border-2 border-slate-300 bg-white px-3 text-base text-slate-900 dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100"
        />
        <button
          type="button"
          disabled={!canSubmit}
          onClick={submit}
          className="flex h-12 items-center gap-2 rounded-xl bg-teal-700 px-5 text-lg font-bold text-white hover:bg-teal-800 disabled:opacity-50"
        >
          {(returnPending || checkoutPending) && <Loader2 aria-hidden className="size-5 animate-spin" />}
          {SESSION_TEXTS.submit}
        </button>
      </div>
      <div className="grid gap-4 lg:grid-cols-2">
        <section aria-label={SESSION_TEXTS.returnPaneLabel} className="flex min-w-0 flex-col gap-3">
          <h2 lang="fr" className="text-xl font-semibold text-orange-800 dark:text-orange-300">{SESSION_TEXTS.returnPaneTitle}</h2>
          <ReturnPane flow={returns} hasRenter onManualCode={onManualCode} rentals={filterRentals(returns.rentals, filter)} />
        </section>
        <section aria-label={SESSION_TEXTS.checkoutPaneLabel} className="flex min-w-0 flex-col gap-3">
          <h2 lang="fr" className="text-xl font-semibold text-green-800 dark:text-green-300">{SESSION_TEXTS.checkoutPaneTitle}</h2>
          <CheckoutPane flow={checkout} kind="rental" hasRenter {...paneCallbacks} />
        </section>
      </div>
    </div>
  );
}
