import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { ActivityList } from '../rentals/activity-list';
import { OpenRentalsHeading, RentalsList, type OpenRentalsProps } from './open-rentals-panel';

// Its own module: the drawer's dialog code loads when it first opens.
/** Narrow windows: the open rentals and the recent activity in a drawer at the right edge. */
export function OpenRentalsDrawer({ open, onOpenChange, ...props }: OpenRentalsProps & { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-slate-950/50" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed top-0 right-0 z-40 flex h-full w-[300px] max-w-[85vw] flex-col gap-3 overflow-y-auto bg-white p-4 text-slate-900 shadow-xl dark:bg-slate-900 dark:text-slate-100"
        >
          <div className="flex items-start gap-1">
            <div className="min-w-0 flex-1">
              <OpenRentalsHeading source={props.source} titleAs={Dialog.Title} />
            </div>
            <Dialog.Close
              aria-label={t('common.close')}
              className="grid size-10 place-items-center rounded-lg hover:bg-slate-100 dark:hover:bg-slate-800"
            >
              <X aria-hidden className="size-5" />
            </Dialog.Close>
          </div>
          <RentalsList
            {...props}
            onPick={(rental) => {
              onOpenChange(false);
              props.onPick(rental);
            }}
          />
          <section className="flex flex-col gap-2">
            <h2 className="text-lg font-semibold text-slate-900 dark:text-slate-50">{t('activity.title')}</h2>
            <ActivityList />
          </section>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
