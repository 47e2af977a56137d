import { CircleCheck, Loader2, PackageCheck, TriangleAlert } from 'lucide-react';
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { lineQuantity } from '../../service/return-booking';
import type { OpenRental, OpenRentalItem } from '../../service/types';
import { QuantityStepper } from '../../ui/quantity-stepper';
import {
  chosenSingleUnit,
  counterMaximum,
  isSettledState,
  singleUnitChoice,
  type EditableReturnState,
  type ReturnStateField,
  type SingleUnitChoice,
} from './return-lines';
import type { ReturnFlow } from './use-return-flow';

const CHOICE_STYLE: Record<SingleUnitChoice, string> = {
  returned: 'border-emerald-700 bg-emerald-700 text-white',
  lost: 'border-red-600 bg-red-600 text-white',
  kept: 'border-slate-600 bg-slate-600 text-white dark:border-slate-300 dark:bg-slate-300 dark:text-slate-900',
};
const CHOICE_KEY: Record<SingleUnitChoice, string> = {
  returned: 'returnDetail.returned',
  lost: 'returnDetail.lost',
  kept: 'returnDetail.kept',
};

type Update = (index: number, field: ReturnStateField, value: number | string) => void;

function DamageNote({ index, state, onUpdate }: { index: number; state: EditableReturnState; onUpdate: Update }) {
  const { t } = useTranslation();
  return (
    <input
      type="text"
      aria-label={t('returnDetail.damageNote')}
      placeholder={t('returnDetail.damageNote')}
      value={state.damage_note ?? ''}
      onChange={(e) => onUpdate(index, 'damage_note', e.target.value)}
      className="mt-3 h-11 w-full rounded-xl border-2 border-slate-300 bg-white px-3 text-base text-slate-900 dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100"
    />
  );
}

function SingleUnitChoices({ index, state, onUpdate }: { index: number; state: EditableReturnState; onUpdate: Update }) {
  const { t } = useTranslation();
  const chosen = chosenSingleUnit(state);
  const choose = (choice: SingleUnitChoice) => {
    const counters = singleUnitChoice(choice);
    onUpdate(index, 'returned_quantity', counters.returned_quantity);
    onUpdate(index, 'lost_quantity', counters.lost_quantity);
    onUpdate(index, 'kept_quantity', counters.kept_quantity);
  };
  return (
    <>
      <div role="group" aria-label={state.name} className="mt-3 grid grid-cols-3 gap-2">
        {(['returned', 'lost', 'kept'] as const).map((choice) => (
          <button
            key={choice}
            type="button"
            aria-pressed={chosen === choice}
            onClick={() => choose(choice)}
            className={`h-12 rounded-xl border-2 text-base font-semibold ${
              chosen === choice
                ? CHOICE_STYLE[choice]
                : 'border-slate-300 bg-white text-slate-800 dark:border-slate-600 dark:bg-slate-900 dark:text-slate-100'
            }`}
          >
            {t(CHOICE_KEY[choice])}
          </button>
        ))}
      </div>
      {chosen === 'returned' && <DamageNote index={index} state={state} onUpdate={onUpdate} />}
    </>
  );
}

const COUNTERS = [
  ['returned_quantity', 'returnDetail.returnedQty'],
  ['lost_quantity', 'returnDetail.lostQty'],
  ['kept_quantity', 'returnDetail.keptQty'],
] as const;

function MultiUnitSteppers({ index, state, onUpdate }: { index: number; state: EditableReturnState; onUpdate: Update }) {
  const { t } = useTranslation();
  return (
    <>
      <div className="mt-3 flex flex-wrap gap-4">
        {COUNTERS.map(([field, labelKey]) => (
          <div key={field} className="flex items-center gap-2">
            <span className="text-base font-medium text-slate-700 dark:text-slate-200">{t(labelKey)}</span>
            <QuantityStepper
              value={state[field]}
              min={0}
              max={counterMaximum(state, field)}
              onChange={(value) => onUpdate(index, field, value)}
              label={`${t(labelKey)} ${state.name}`}
            />
          </div>
        ))}
      </div>
      {state.returned_quantity > 0 && <DamageNote index={index} state={state} onUpdate={onUpdate} />}
    </>
  );
}

/** A line given back or declared lost in full before: shown, but it takes no return. */
function SettledLineCard({ state }: { state: EditableReturnState }) {
  const { t } = useTranslation();
  return (
    <li className="flex items-center justify-between gap-3 rounded-xl border-2 border-slate-200 bg-slate-50 p-4 dark:border-slate-700 dark:bg-slate-900/60">
      <h3 className="text-lg font-semibold text-slate-700 dark:text-slate-200">{state.name}</h3>
      <span className="inline-flex items-center gap-1 font-semibold text-emerald-800 dark:text-emerald-300">
        <CircleCheck aria-hidden className="size-5" />
        {t('returnDetail.settled')}
      </span>
    </li>
  );
}

function LineCard({ index, state, line, onUpdate }: { index: number; state: EditableReturnState; line?: OpenRentalItem; onUpdate: Update }) {
  const { t } = useTranslation();
  if (isSettledState(state)) return <SettledLineCard state={state} />;
  const settledBefore = line ? line.quantity - lineQuantity(line) : 0;
  return (
    <li className="rounded-xl border-2 border-slate-200 bg-white p-4 dark:border-slate-700 dark:bg-slate-900">
      <h3 className="text-lg font-semibold text-slate-900 dark:text-slate-50">
        {state.name} <span className="font-normal text-slate-600 dark:text-slate-300">×{state.total_quantity}</span>
        {settledBefore > 0 && (
          <span className="ml-2 text-sm font-normal text-slate-600 dark:text-slate-300">
            ({t('returnDetail.alreadySettled', { count: settledBefore })})
          </span>
        )}
      </h3>
      {state.total_quantity === 1 ? (
        <SingleUnitChoices index={index} state={state} onUpdate={onUpdate} />
      ) : (
        <MultiUnitSteppers index={index} state={state} onUpdate={onUpdate} />
      )}
    </li>
  );
}

function AllConsumable() {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col items-center gap-2 py-8 text-center">
      <PackageCheck aria-hidden className="size-12 text-slate-400" />
      <p className="text-lg font-semibold text-slate-900 dark:text-slate-50">{t('returnDetail.allConsumableTitle')}</p>
      <p className="text-slate-600 dark:text-slate-300">{t('returnDetail.allConsumableBody')}</p>
    </div>
  );
}

function ReturnNote({ flow }: { flow: ReturnFlow }) {
  const { t } = useTranslation();
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-base font-medium text-slate-700 dark:text-slate-200">
        {t('returnDetail.returnNote')}
      </label>
      <textarea
        id={id}
        rows={2}
        placeholder={t('returnDetail.returnNotePlaceholder')}
        value={flow.returnNote}
        onChange={(e) => flow.setReturnNote(e.target.value)}
        className="rounded-xl border-2 border-slate-300 bg-white p-3 text-base text-slate-900 dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100"
      />
    </div>
  );
}

function Footer({ flow }: { flow: ReturnFlow }) {
  const { t } = useTranslation();
  const pending = flow.returnMutation.isPending;
  return (
    <div className="flex flex-col gap-3">
      {flow.isPartialReturn && (
        <p role="status" className="flex items-center gap-2 rounded-xl bg-amber-100 p-3 text-amber-950 dark:bg-amber-950 dark:text-amber-50">
          <TriangleAlert aria-hidden className="size-5 shrink-0" />
          {t('returnDetail.partialReturnWarning', { count: flow.unitsLeftOpen })}
        </p>
      )}
      <div className="flex gap-3">
        <button
          type="button"
          onClick={flow.cancelReturn}
          className="h-14 rounded-xl border-2 border-slate-300 px-5 text-base font-semibold text-slate-800 dark:border-slate-600 dark:text-slate-100"
        >
          {t('return.cancelReturn')}
        </button>
        <button
          type="button"
          disabled={pending}
          onClick={() => flow.returnMutation.mutate()}
          className="flex h-14 flex-1 items-center justify-center gap-2 rounded-xl bg-orange-700 text-lg font-bold text-white hover:bg-orange-800 disabled:opacity-60"
        >
          {pending && <Loader2 aria-hidden className="size-5 animate-spin" />}
          {flow.isPartialReturn ? t('return.validatePartialReturn') : t('return.validateReturn')}
        </button>
      </div>
    </div>
  );
}

/** The selected rental's lines, with their return choices and the confirm footer. */
export function ReturnDetail({ flow, rental }: { flow: ReturnFlow; rental: OpenRental }) {
  const allConsumable = rental.items.length > 0 && rental.items.every((line) => line.is_consumable);
  // The n-th state belongs to the n-th line that is not a consumable.
  const toolLines = rental.items.filter((line) => !line.is_consumable);
  return (
    <div className="flex flex-col gap-4">
      {allConsumable ? (
        <AllConsumable />
      ) : (
        <>
          <ul className="flex flex-col gap-3">
            {flow.returnStates.map((state, index) => (
              <LineCard key={index} index={index} state={state} line={toolLines[index]} onUpdate={flow.handleUpdateState} />
            ))}
          </ul>
          <ReturnNote flow={flow} />
        </>
      )}
      <Footer flow={flow} />
    </div>
  );
}
