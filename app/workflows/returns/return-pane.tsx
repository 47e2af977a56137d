import { Loader2, Search, UserRound } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { OpenRental } from '../../service/types';
import { RentalCard } from './rental-card';
import { ReturnDetail } from './return-detail';
import type { ReturnFlow } from './use-return-flow';

function ManualCodeEntry({ onCode }: { onCode: (code: string) => Promise<unknown> }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const code = text.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (code === '' || busy) return;
    setBusy(true);
    try {
      await onCode(code);
    } finally {
      setBusy(false);
      setText('');
    }
  };

  return (
    <form onSubmit={(e) => void submit(e)} className="flex flex-col gap-1">
      <div className="flex gap-2">
        <input
          type="text"
          aria-label={t('return.manualCodePlaceholder')}
          placeholder={t('return.manualCodePlaceholder')}
          value={text}
          onChange={(e) => setText(e.target.value)}
          className="h-12 min-w-0 flex-1 rounded-xl border-2 border-slate-300 bg-white px-3 text-base text-slate-900 dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100"
        />
        <button
          type="submit"
          disabled={code === '' || busy}
          className="flex h-12 items-center gap-2 rounded-xl bg-orange-700 px-4 text-base font-semibold text-white hover:bg-orange-800 disabled:opacity-50"
        >
          {busy ? <Loader2 aria-hidden className="size-5 animate-spin" /> : <Search aria-hidden className="size-5" />}
          {t('return.manualScan')}
        </button>
      </div>
      <p className="text-sm text-slate-600 dark:text-slate-300">{t('return.manualCodeHint')}</p>
    </form>
  );
}

function Centered({ children }: { children: React.ReactNode }) {
  return <div className="flex flex-col items-center gap-3 py-10 text-center text-lg text-slate-600 dark:text-slate-300">{children}</div>;
}

export interface ReturnPaneProps {
  flow: ReturnFlow;
  hasRenter: boolean;
  /** The cockpit's scan handling, for codes typed by hand. */
  onManualCode: (code: string) => Promise<unknown>;
  /** The rentals to list; the flow's own list unless a caller filters it. */
  rentals?: OpenRental[];
}

/** What the return mode shows, first matching state wins. */
export function ReturnPane({ flow, hasRenter, onManualCode, rentals = flow.rentals }: ReturnPaneProps) {
  const { t } = useTranslation();
  if (!hasRenter) {
    return (
      <Centered>
        <UserRound aria-hidden className="size-12 text-slate-400" />
        <p>{t('return.selectVolunteerOrRental')}</p>
      </Centered>
    );
  }
  if (flow.isLoadingRentals) {
    return (
      <Centered>
        <Loader2 aria-hidden className="size-8 animate-spin" />
        <p>{t('return.loadingRentals')}</p>
      </Centered>
    );
  }
  if (flow.noRentalsMessage !== '') {
    return (
      <Centered>
        <p>{flow.noRentalsMessage}</p>
      </Centered>
    );
  }
  if (flow.selectedRental) return <ReturnDetail flow={flow} rental={flow.selectedRental} />;
  return (
    <div className="flex flex-col gap-4">
      <ManualCodeEntry onCode={onManualCode} />
      <h2 className="text-lg font-semibold text-slate-900 dark:text-slate-50">{t('return.selectRentalToReturn')}</h2>
      <ul className="flex flex-col gap-3">
        {rentals.map((rental) => (
          <RentalCard key={rental.uuid || rental.id} rental={rental} onSelect={flow.handleSelectRental} />
        ))}
      </ul>
    </div>
  );
}
