import { CloudUpload, LoaderCircle } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { t } from '../../i18n/i18n';
import { rentalStatusLabel, rentalStatusStyle, type RentalStatusTone } from '../../service/mappings';
import { lineQuantity } from '../../service/return-booking';
import type { OpenRental } from '../../service/types';
import { normalizeForSearch } from '../../service/search-text';

export const FILTER_FROM_COUNT = 5;

const TONES: Record<RentalStatusTone, string> = {
  blue: 'bg-blue-100 text-blue-800 dark:bg-blue-900/40 dark:text-blue-200',
  grey: 'bg-slate-200 text-slate-700 dark:bg-slate-700 dark:text-slate-200',
  red: 'bg-red-100 text-red-800 dark:bg-red-900/40 dark:text-red-200',
  neutral: 'bg-slate-100 text-slate-600 dark:bg-slate-800 dark:text-slate-300',
};

export function RentalStatusBadge({ status }: { status: string }) {
  return (
    <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${TONES[rentalStatusStyle(status)]}`}>
      {rentalStatusLabel(status)}
    </span>
  );
}

/** "Caisse ×1, Gaffer : réglé": what is still out of each line. */
export function rentalLinesText(rental: Pick<OpenRental, 'items'>): string {
  return rental.items
    .map((item) => (lineQuantity(item) > 0 ? `${item.name} ×${lineQuantity(item)}` : t('openRentals.settledLine', { name: item.name })))
    .join(', ');
}

/** A return of the rental waits in the offline queue; its lines already count it. */
export function QueuedReturnMark() {
  const { t: translate } = useTranslation();
  return (
    <span className="inline-flex items-center gap-1 text-xs font-semibold text-amber-800 dark:text-amber-300">
      <CloudUpload aria-hidden className="size-3.5" />
      {translate('openRentals.queuedReturn')}
    </span>
  );
}

/** The rentals whose renter or line names hold the filter, accents and case aside. */
export function filterRentals(rentals: readonly OpenRental[], filter: string): readonly OpenRental[] {
  const needle = normalizeForSearch(filter);
  if (needle === '') return rentals;
  return rentals.filter((rental) =>
    normalizeForSearch([rental.renter?.name ?? '', ...rental.items.map((item) => item.name)].join(' ')).includes(needle),
  );
}

export type OpenRentalsListProps = {
  rentals: readonly OpenRental[];
  isLoading: boolean;
  error: string;
  selectedId?: number | null;
  onPick: (rental: OpenRental) => void;
  /** By default from five rentals upwards. */
  showFilter?: boolean;
};

export function OpenRentalsList({ rentals, isLoading, error, selectedId = null, onPick, showFilter }: OpenRentalsListProps) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState('');

  if (isLoading && rentals.length === 0) {
    return (
      <div className="flex justify-center py-4">
        <LoaderCircle aria-label={t('openRentals.title')} className="size-6 animate-spin text-slate-500" />
      </div>
    );
  }
  if (error) return <p className="text-sm text-red-700 dark:text-red-300">{error}</p>;
  if (rentals.length === 0) return <p className="text-sm text-slate-600 dark:text-slate-300">{t('openRentals.noRentals')}</p>;

  const filterShown = showFilter ?? rentals.length >= FILTER_FROM_COUNT;
  const shown = filterShown ? filterRentals(rentals, filter) : rentals;

  return (
    <div className="flex flex-col gap-2">
      {filterShown ? (
        <input
          type="search"
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          placeholder={t('openRentals.filterPlaceholder')}
          aria-label={t('openRentals.filterPlaceholder')}
          className="h-10 rounded-lg border border-slate-300 bg-white px-3 text-sm dark:border-slate-600 dark:bg-slate-950"
        />
      ) : null}
      {shown.length === 0 && filter.trim() !== '' ? <p className="text-sm text-slate-600 dark:text-slate-300">{t('openRentals.noFilterMatch')}</p> : null}
      <ul className="flex flex-col gap-2">
        {shown.map((rental) => (
          <li key={rental.uuid || rental.id}>
            <button
              type="button"
              aria-pressed={rental.id === selectedId}
              onClick={() => onPick(rental)}
              className={`flex w-full flex-col gap-1 rounded-xl border-2 px-3 py-2 text-left text-sm hover:bg-slate-50 dark:hover:bg-slate-800 ${
                rental.id === selectedId ? 'border-primary-500 bg-primary-50 dark:bg-primary-900/30' : 'border-slate-200 dark:border-slate-700'
              }`}
            >
              <span className="flex items-center justify-between gap-2">
                <span className="font-semibold text-slate-900 dark:text-slate-100">{rental.renter?.name ?? `#${rental.id}`}</span>
                <RentalStatusBadge status={rental.status} />
              </span>
              <span className="text-slate-600 dark:text-slate-400">{rentalLinesText(rental)}</span>
              {rental.queuedReturn ? <QueuedReturnMark /> : null}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
