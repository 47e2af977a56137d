import { ArrowLeft, ArrowRight, Check, LoaderCircle, ScanLine, Trash2, UserRound } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { Renter } from '../../service/types';
import { OfflineMark } from '../../ui/offline-mark';
import { basketLineName, type BasketLine } from '../checkout/basket';
import { useItemScanField } from '../checkout/use-item-scan-field';
import { RenterPicker } from '../renters/renter-picker';
import type { WizardStep } from './kept-wizard-work';
import { useWizard } from './use-wizard';

const STEP_TEXT: Record<WizardStep, string> = { renter: 'wizard.step1', items: 'wizard.step2', review: 'wizard.step3' };

const cardClass = 'rounded-2xl border border-slate-200 bg-white p-5 dark:border-slate-700 dark:bg-slate-900';
const primaryButton =
  'flex h-16 items-center gap-3 rounded-2xl px-8 text-xl font-bold text-white disabled:opacity-50';

function Prompt({ children }: { children: ReactNode }) {
  return <h2 className="text-2xl font-semibold">{children}</h2>;
}

function BasketRows({ cart, onRemove }: { cart: BasketLine[]; onRemove?: (line: BasketLine) => void }) {
  const { t } = useTranslation();
  return (
    <ul className={`${cardClass} divide-y divide-slate-200 p-0 dark:divide-slate-700`}>
      {cart.map((line) => (
        <li key={`${line.item_id}:${line.item_variant_id ?? ''}`} className="flex items-center gap-4 px-5 py-3">
          <span className="min-w-0 flex-1 truncate text-xl font-medium">{basketLineName(line)}</span>
          {line.offline ? <OfflineMark label={t('wizard.offlineMark')} hint={t('wizard.offlineMarkHint')} /> : null}
          <span className="text-xl font-bold tabular-nums">x{line.quantity}</span>
          {onRemove && (
            <button
              type="button"
              onClick={() => onRemove(line)}
              aria-label={t('wizard.remove')}
              title={t('wizard.remove')}
              className="grid size-12 place-items-center rounded-xl text-slate-600 hover:bg-red-50 hover:text-red-700 dark:text-slate-300 dark:hover:bg-red-950 dark:hover:text-red-300"
            >
              <Trash2 aria-hidden className="size-6" />
            </button>
          )}
        </li>
      ))}
    </ul>
  );
}

function RenterCard({ renter, action }: { renter: Renter; action?: ReactNode }) {
  return (
    <div className={`${cardClass} flex items-center gap-4`}>
      <UserRound aria-hidden className="size-9 shrink-0 text-primary-600 dark:text-primary-400" />
      <p className="min-w-0 flex-1 truncate text-2xl font-semibold">{renter.name}</p>
      {action}
    </div>
  );
}

function RenterStep({ wizard }: { wizard: ReturnType<typeof useWizard> }) {
  const { t } = useTranslation();
  return (
    <section className="flex flex-col gap-4">
      <Prompt>{t('wizard.renterPrompt')}</Prompt>
      {/* The picker keeps showing its search: the wizard shows the choice itself. */}
      <RenterPicker variant="inline" selected={null} onSelect={wizard.setRenter} autoFocus badge={wizard.badge} />
      {wizard.renter && (
        <RenterCard
          renter={wizard.renter}
          action={
            <button
              type="button"
              onClick={() => wizard.setRenter(null)}
              className="h-12 rounded-xl border-2 border-slate-300 px-4 text-lg font-medium hover:bg-slate-50 dark:border-slate-600 dark:hover:bg-slate-800"
            >
              {t('wizard.change')}
            </button>
          }
        />
      )}
    </section>
  );
}

function ItemsStep({ wizard }: { wizard: ReturnType<typeof useWizard> }) {
  const { t } = useTranslation();
  const { flow } = wizard;
  const onSearchKeyDown = useItemScanField(flow.setScanSearch, wizard.scanBurst);
  const showResults = flow.scanSearch.trim() !== '' && flow.searchResults.length > 0;
  return (
    <section className="flex flex-col gap-4">
      <Prompt>
        <span className="flex items-center gap-3">
          <ScanLine aria-hidden className="size-8 text-primary-600 dark:text-primary-400" />
          {t('wizard.scanPrompt')}
        </span>
      </Prompt>
      <div className="relative">
        <input
          type="search"
          value={flow.scanSearch}
          onChange={(e) => flow.setScanSearch(e.target.value)}
          onKeyDown={onSearchKeyDown}
          placeholder={t('wizard.searchPlaceholder')}
          aria-label={t('wizard.searchPlaceholder')}
          className="h-14 w-full rounded-xl border-2 border-slate-300 bg-white px-4 pr-12 text-xl text-slate-900 placeholder:text-slate-500 focus:border-primary-500 focus:outline-none dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100 dark:placeholder:text-slate-400"
        />
        {flow.isSearching && (
          <LoaderCircle aria-hidden data-testid="wizard-searching" className="absolute top-4 right-4 size-6 animate-spin text-slate-500" />
        )}
      </div>
      {showResults && (
        <ul className="grid gap-2 sm:grid-cols-2">
          {flow.searchResults.map((result) => (
            <li key={`${result.type}-${result.id}`}>
              <button
                type="button"
                onClick={() => wizard.pick(result)}
                className="flex w-full flex-col items-start rounded-xl border-2 border-slate-200 bg-white px-4 py-3 text-left hover:border-primary-500 hover:bg-primary-50 dark:border-slate-700 dark:bg-slate-900 dark:hover:bg-slate-800"
              >
                <span className="text-lg font-semibold">{result.name}</span>
                {result.code && <span className="font-mono text-base text-slate-600 dark:text-slate-300">{result.code}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
      {flow.cart.length === 0 ? (
        <p className="py-8 text-center text-xl text-slate-600 dark:text-slate-300">{t('wizard.empty')}</p>
      ) : (
        <BasketRows cart={flow.cart} onRemove={(line) => flow.handleRemoveItem(line.item_id, line.item_variant_id)} />
      )}
    </section>
  );
}

function ReviewStep({ wizard }: { wizard: ReturnType<typeof useWizard> }) {
  const { t } = useTranslation();
  return (
    <section className="flex flex-col gap-4">
      <Prompt>{t('wizard.reviewPrompt')}</Prompt>
      {wizard.renter && (
        <div className="flex flex-col gap-2">
          <p className="text-base font-medium text-slate-600 dark:text-slate-300">{t('wizard.renterLabel')}</p>
          <RenterCard renter={wizard.renter} />
        </div>
      )}
      <BasketRows cart={wizard.flow.cart} />
    </section>
  );
}

function Footer({ wizard }: { wizard: ReturnType<typeof useWizard> }) {
  const { t } = useTranslation();
  if (wizard.step !== 'review') {
    return (
      <button type="button" onClick={wizard.next} disabled={!wizard.canGoNext} className={`${primaryButton} bg-primary-600 hover:bg-primary-700`}>
        {t('wizard.next')}
        <ArrowRight aria-hidden className="size-7" />
      </button>
    );
  }
  const posting = wizard.flow.rentalMutation.isPending;
  return (
    <button
      type="button"
      onClick={wizard.confirm}
      disabled={!wizard.flow.canCheckout || posting}
      className={`${primaryButton} bg-emerald-700 hover:bg-emerald-800`}
    >
      {posting ? <LoaderCircle aria-hidden className="size-7 animate-spin" /> : <Check aria-hidden className="size-7" />}
      {t('wizard.confirm')}
    </button>
  );
}

/** A guided checkout for occasional users: who borrows, what is borrowed, confirm. */
export function WizardScreen() {
  const { t } = useTranslation();
  const wizard = useWizard();
  const flashing = wizard.flash !== 0;
  return (
    <div className="mx-auto flex min-h-full max-w-4xl flex-col gap-5 p-6">
      <header className="flex items-center gap-4">
        <button
          type="button"
          onClick={wizard.back}
          aria-label={t('wizard.back')}
          className="flex h-12 items-center gap-2 rounded-xl border-2 border-slate-300 px-4 text-lg font-medium hover:bg-slate-50 dark:border-slate-600 dark:hover:bg-slate-800"
        >
          <ArrowLeft aria-hidden className="size-6" />
          {t('wizard.back')}
        </button>
        <h1 className="min-w-0 flex-1 text-3xl font-semibold">{t('wizard.title')}</h1>
        <span className="rounded-full bg-primary-100 px-4 py-1 text-xl font-bold text-primary-800 tabular-nums dark:bg-primary-900 dark:text-primary-100">
          {t(STEP_TEXT[wizard.step])}
        </span>
      </header>
      <div
        data-flash={flashing || undefined}
        className={`flex-1 rounded-3xl border-4 p-5 transition-colors ${
          flashing
            ? 'border-emerald-500 bg-emerald-50 dark:bg-emerald-950'
            : 'border-slate-200 bg-white dark:border-slate-700 dark:bg-slate-900'
        }`}
      >
        {wizard.step === 'renter' && <RenterStep wizard={wizard} />}
        {wizard.step === 'items' && <ItemsStep wizard={wizard} />}
        {wizard.step === 'review' && <ReviewStep wizard={wizard} />}
      </div>
      <footer className="flex justify-end">
        <Footer wizard={wizard} />
      </footer>
    </div>
  );
}
