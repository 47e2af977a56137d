import { useTranslation } from 'react-i18next';
import { dateLocale } from '../../i18n/i18n';
import type { OpenRental } from '../../service/types';
import { QueuedReturnMark, RentalStatusBadge, rentalLinesText } from '../rentals/open-rentals-list';
import { rentalTitleParts, totalUnits } from './return-lines';

function useRentalTitle(rental: OpenRental): string {
  const { t } = useTranslation();
  const title = rentalTitleParts(rental);
  if (title.kind === 'none') return t('return.rentalId', { id: title.id });
  if (title.kind === 'one') return title.name;
  return t('return.rentalTitleMany', { name: title.name, count: title.more });
}

function formatCreated(createdAt: string, language: string): string {
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return createdAt;
  return date.toLocaleDateString(dateLocale(language), { day: 'numeric', month: 'long', year: 'numeric' });
}

export function RentalCard({ rental, onSelect }: { rental: OpenRental; onSelect: (rental: OpenRental) => void }) {
  const { t, i18n } = useTranslation();
  const title = useRentalTitle(rental);
  const units = totalUnits(rental);
  const created = formatCreated(rental.created_at, i18n.language);
  return (
    <li>
      <button
        type="button"
        onClick={() => onSelect(rental)}
        className="flex w-full flex-col gap-1 rounded-xl border-2 border-slate-200 bg-white p-4 text-left hover:border-orange-400 focus-visible:border-orange-500 dark:border-slate-700 dark:bg-slate-900"
      >
        <span className="flex items-start justify-between gap-3">
          <span className="text-lg font-semibold text-slate-900 dark:text-slate-50">{title}</span>
          <RentalStatusBadge status={rental.status} />
        </span>
        <span className="text-sm text-slate-600 dark:text-slate-300">
          {units > 0 ? `${created} · ${t('return.totalUnits', { count: units })}` : created}
        </span>
        {rental.items.length > 1 && <span className="text-sm text-slate-700 dark:text-slate-200">{rentalLinesText(rental)}</span>}
        {rental.queuedReturn ? <QueuedReturnMark /> : null}
      </button>
    </li>
  );
}
