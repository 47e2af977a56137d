import type * as Dialog from '@radix-ui/react-dialog';
import { RefreshCw } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { OpenRental } from '../../service/types';
import { ActivityList } from '../rentals/activity-list';
import { OpenRentalsList } from '../rentals/open-rentals-list';
import type { OpenRentalsSource } from '../rentals/use-open-rentals';

export interface OpenRentalsProps {
  source: OpenRentalsSource;
  selectedId: number | null;
  onPick: (rental: OpenRental) => void;
}

export function OpenRentalsHeading({ source, titleAs: Title = 'h2' }: { source: OpenRentalsSource; titleAs?: 'h2' | typeof Dialog.Title }) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center justify-between gap-2">
      <Title className="text-lg font-semibold text-slate-900 dark:text-slate-50">{t('openRentals.title')}</Title>
      <button
        type="button"
        onClick={source.fetchAllOpen}
        disabled={source.isLoadingAllOpen}
        aria-label={t('cockpit.refreshOpenRentals')}
        className="grid size-10 place-items-center rounded-lg text-slate-700 hover:bg-slate-100 disabled:opacity-50 dark:text-slate-200 dark:hover:bg-slate-800"
      >
        <RefreshCw aria-hidden className={`size-5 ${source.isLoadingAllOpen ? 'animate-spin' : ''}`} />
      </button>
    </div>
  );
}

export function RentalsList({ source, selectedId, onPick }: OpenRentalsProps) {
  return (
    <OpenRentalsList
      rentals={source.allOpenRentals}
      isLoading={source.isLoadingAllOpen}
      error={source.allOpenError}
      selectedId={selectedId}
      onPick={onPick}
    />
  );
}

/** Wide windows: open rentals and recent activity beside the work area. */
export function OpenRentalsSidePanel(props: OpenRentalsProps) {
  const { t } = useTranslation();
  return (
    <aside className="flex w-80 shrink-0 flex-col gap-4 overflow-y-auto border-l border-slate-200 p-4 dark:border-slate-700">
      <section className="flex flex-col gap-2">
        <OpenRentalsHeading source={props.source} />
        <RentalsList {...props} />
      </section>
      <section className="flex flex-col gap-2">
        <h2 className="text-lg font-semibold text-slate-900 dark:text-slate-50">{t('activity.title')}</h2>
        <ActivityList />
      </section>
    </aside>
  );
}
