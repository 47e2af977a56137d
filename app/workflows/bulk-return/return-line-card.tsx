import { CircleCheck, CircleX, TriangleAlert, Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { BulkReturnResult } from '../../service/types';
import { QuantityStepper } from '../../ui/quantity-stepper';
import type { ReturnLine } from './use-return-list';

interface Props {
  line: ReturnLine;
  result: BulkReturnResult | undefined;
  disabled: boolean;
  onQuantity: (quantity: number) => void;
  onRemove: () => void;
  onChooseRental: () => void;
}

const BORDER = {
  plain: 'border-slate-200 dark:border-slate-700',
  amber: 'border-amber-500 dark:border-amber-400',
  red: 'border-red-500 dark:border-red-400',
} as const;

function borderOf(result: BulkReturnResult | undefined): keyof typeof BORDER {
  if (result?.status === 'ambiguous') return 'amber';
  if (result?.status === 'no_open_movement' || result?.status === 'error') return 'red';
  return 'plain';
}

function ResultText({ result, rentalChosen }: { result: BulkReturnResult | undefined; rentalChosen: boolean }) {
  const { t } = useTranslation();
  switch (result?.status) {
    case 'returned':
      return (
        <p className="flex items-center gap-2 text-base font-medium text-emerald-700 dark:text-emerald-300">
          <CircleCheck aria-hidden className="size-5" />
          {t('bulkReturn.statusReturned')}
        </p>
      );
    case 'no_open_movement':
    case 'error':
      return (
        <p className="flex items-center gap-2 text-base font-medium text-red-700 dark:text-red-300">
          <CircleX aria-hidden className="size-5" />
          {result.status === 'error' ? result.message || t('bulkReturn.statusError') : t('bulkReturn.statusNoOpenRental')}
        </p>
      );
    case 'ambiguous':
      return rentalChosen ? null : (
        <p className="flex items-center gap-2 text-base font-medium text-amber-800 dark:text-amber-300">
          <TriangleAlert aria-hidden className="size-5" />
          {t('bulkReturn.statusAmbiguous')}
        </p>
      );
    default:
      return null;
  }
}

/** One tool of the return list with its count and the outcome of the last submission. */
export function ReturnLineCard({ line, result, disabled, onQuantity, onRemove, onChooseRental }: Props) {
  const { t } = useTranslation();
  const rentalChosen = line.stock_movement_id !== undefined;
  return (
    <li
      data-border={borderOf(result)}
      className={`flex flex-wrap items-center gap-4 rounded-2xl border-2 bg-white px-5 py-4 dark:bg-slate-900 ${BORDER[borderOf(result)]}`}
    >
      <div className="min-w-0 flex-1">
        <p className="truncate text-xl font-semibold">{line.name}</p>
        {line.code && <p className="font-mono text-base text-slate-600 dark:text-slate-300">{line.code}</p>}
        <ResultText result={result} rentalChosen={rentalChosen} />
        {rentalChosen && (
          <p className="flex items-center gap-2 text-base text-slate-700 dark:text-slate-200">
            {line.stock_movement_renter
              ? t('bulkReturn.selectedRentalOf', { id: line.stock_movement_id, renter: line.stock_movement_renter })
              : t('bulkReturn.selectedRental', { id: line.stock_movement_id })}
            <button
              type="button"
              onClick={onChooseRental}
              disabled={disabled}
              className="font-medium text-primary-700 underline underline-offset-2 disabled:opacity-50 dark:text-primary-300"
            >
              {t('bulkReturn.changeRental')}
            </button>
          </p>
        )}
      </div>
      {result?.status === 'ambiguous' && !rentalChosen && (
        <button
          type="button"
          onClick={onChooseRental}
          disabled={disabled}
          className="h-12 rounded-xl bg-amber-700 px-4 text-lg font-semibold text-white hover:bg-amber-800 disabled:opacity-50"
        >
          {t('bulkReturn.chooseRental')}
        </button>
      )}
      <QuantityStepper
        value={line.quantity}
        min={1}
        onChange={onQuantity}
        disabled={disabled}
        label={t('bulkReturn.quantityFor', { name: line.name, defaultValue: 'Quantity for {{name}}' })}
      />
      <button
        type="button"
        onClick={onRemove}
        disabled={disabled}
        aria-label={t('bulkReturn.remove', { name: line.name })}
        title={t('bulkReturn.remove', { name: line.name })}
        className="grid size-12 place-items-center rounded-xl text-slate-600 hover:bg-red-50 hover:text-red-700 disabled:opacity-50 dark:text-slate-300 dark:hover:bg-red-950 dark:hover:text-red-300"
      >
        <Trash2 aria-hidden className="size-6" />
      </button>
    </li>
  );
}
