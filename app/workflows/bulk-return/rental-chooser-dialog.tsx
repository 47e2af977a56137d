import { useQuery } from '@tanstack/react-query';
import { LoaderCircle } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { describeError } from '../../service/errors';
import { loadOpenRentals } from '../../service/movements-api';
import { queryKeys } from '../../service/query-client';
import type { OpenRental } from '../../service/types';
import { DialogFrame } from '../../ui/dialog-frame';
import type { ChosenRental } from './use-return-list';

/** The chooser reads the open rentals afresh after 30 s, not after the cache's usual 5 minutes. */
export const CHOOSER_STALE_TIME_MS = 30_000;

export type ChooserTool = { item_id: number; name: string; candidateIds: number[] };

interface Props {
  tool: ChooserTool | null;
  onClose: () => void;
  onChoose: (itemId: number, rental: ChosenRental) => void;
}

function CandidateButton({ rental, onPick }: { rental: OpenRental; onPick: () => void }) {
  const { t } = useTranslation();
  const details = [
    t('return.rentalId', { id: rental.id }),
    rental.expected_return_at,
    t(`rentalStatus.${rental.status}`, { defaultValue: rental.status }),
  ].filter(Boolean);
  return (
    <button
      type="button"
      onClick={onPick}
      className="flex w-full flex-col items-start gap-1 rounded-xl border-2 border-slate-200 px-4 py-3 text-left hover:border-primary-500 hover:bg-primary-50 dark:border-slate-700 dark:hover:bg-slate-800"
    >
      <span className="text-xl font-semibold">{rental.renter?.name || t('bulkReturn.unknownRenter')}</span>
      <span className="text-base text-slate-700 dark:text-slate-200">{details.join(' · ')}</span>
      {rental.note && <span className="text-base text-slate-600 italic dark:text-slate-300">{rental.note}</span>}
    </button>
  );
}

function Candidates({ tool, onChoose }: { tool: ChooserTool; onChoose: Props['onChoose'] }) {
  const { t } = useTranslation();
  const rentals = useQuery({
    queryKey: queryKeys.rentals.bulkReturnPicker(),
    queryFn: loadOpenRentals,
    staleTime: CHOOSER_STALE_TIME_MS,
  });

  if (rentals.isPending) {
    return (
      <p role="status" className="flex items-center gap-3 text-lg text-slate-700 dark:text-slate-200">
        <LoaderCircle aria-hidden className="size-6 animate-spin" />
        {t('bulkReturn.loadingCandidates')}
      </p>
    );
  }
  const candidates = rentals.isError ? [] : rentals.data.filter((rental) => tool.candidateIds.includes(rental.id));
  if (candidates.length === 0) {
    return (
      <p role="alert" className="text-lg text-red-700 dark:text-red-300">
        {rentals.isError
          ? describeError(rentals.error, t('bulkReturn.candidatesLoadError'))
          : t('bulkReturn.candidatesLoadError')}
      </p>
    );
  }
  return (
    <ul className="flex flex-col gap-2">
      {candidates.map((rental) => (
        <li key={rental.id}>
          <CandidateButton rental={rental} onPick={() => onChoose(tool.item_id, { id: rental.id, renterName: rental.renter?.name ?? '' })} />
        </li>
      ))}
    </ul>
  );
}

/** Which of the open rentals holding a tool the bulk return closes. */
export function RentalChooserDialog({ tool, onClose, onChoose }: Props) {
  const { t } = useTranslation();
  return (
    <DialogFrame
      open={tool !== null}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
      title={t('bulkReturn.chooseRentalTitle')}
      description={tool ? `${tool.name} — ${t('bulkReturn.chooseRentalSubtitle')}` : undefined}
    >
      {tool && <Candidates tool={tool} onChoose={onChoose} />}
      <button
        type="button"
        onClick={onClose}
        className="h-12 self-end rounded-xl border-2 border-slate-300 px-5 text-lg font-medium hover:bg-slate-50 dark:border-slate-600 dark:hover:bg-slate-800"
      >
        {t('common.cancel')}
      </button>
    </DialogFrame>
  );
}
