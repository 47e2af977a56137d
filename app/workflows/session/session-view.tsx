import { Loader2, UserRound } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { LabelTarget, Renter } from '../../service/types';
import { CheckoutPane, type ChangeCodeRequest, type CreateItemRequest, type CreateVariantRequest } from '../checkout/checkout-pane';
import type { CheckoutFlow } from '../checkout/use-checkout-flow';
import { ReturnPane } from '../returns/return-pane';
import type { ReturnFlow } from '../returns/use-return-flow';
import { filterRentals } from './session-filter';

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
  const { t } = useTranslation();
  const [filter, setFilter] = useState('');

  if (!renter) {
    return (
      <div className="flex flex-col items-center gap-3 py-10 text-center text-lg text-slate-600 dark:text-slate-300">
        <UserRound aria-hidden className="size-12 text-slate-400" />
        <p>{t('session.selectVolunteer')}</p>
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

  // The return takes two fifths, the checkout three: its search field and
  // its basket need the room. One submit confirms both.
  const submitButton = (
    <button
      type="button"
      disabled={!canSubmit}
      onClick={submit}
      className="flex h-12 items-center gap-2 rounded-xl bg-teal-700 px-5 text-lg font-bold whitespace-nowrap text-white hover:bg-teal-800 disabled:opacity-50"
    >
      {(returnPending || checkoutPending) && <Loader2 aria-hidden className="size-5 animate-spin" />}
      {t('session.submit')}
    </button>
  );
  return (
    <div className="grid h-full min-h-0 grid-cols-[2fr_3fr] gap-x-4">
      <section aria-label={t('session.returnPaneLabel')} className="flex min-h-0 min-w-0 flex-col gap-2 pb-12">
        <h2 className="flex h-12 shrink-0 items-center text-xl font-semibold text-orange-800 dark:text-orange-300">{t('session.returnPaneTitle')}</h2>
        <input
          type="search"
          aria-label={t('session.filterPlaceholder')}
          placeholder={t('session.filterPlaceholder')}
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          className="h-12 w-full shrink-0 rounded-xl border-2 border-slate-300 bg-white px-3 text-base text-slate-900 dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100"
        />
        <div className="min-h-0 flex-1">
          <ReturnPane flow={returns} hasRenter onManualCode={onManualCode} rentals={filterRentals(returns.rentals, filter)} inSession />
        </div>
      </section>
      <section aria-label={t('session.checkoutPaneLabel')} className="flex min-h-0 min-w-0 flex-col">
        <CheckoutPane
          flow={checkout}
          kind="rental"
          hasRenter
          session={{
            heading: <h2 className="text-xl font-semibold text-green-800 dark:text-green-300">{t('session.checkoutPaneTitle')}</h2>,
            submit: submitButton,
          }}
          {...paneCallbacks}
        />
      </section>
    </div>
  );
}
