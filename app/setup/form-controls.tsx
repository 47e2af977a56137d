import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

export const inputClass =
  'h-12 w-full rounded-xl border border-slate-300 bg-white px-4 text-lg text-slate-900 placeholder:text-slate-500 focus:border-primary-600 dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100 dark:placeholder:text-slate-400 dark:focus:border-primary-400';

const choiceBase =
  'min-h-12 rounded-xl border-2 px-4 py-2 text-base font-medium transition-colors disabled:opacity-50';
// White text needs primary-600 or darker for AA (on primary-500 it is 3.7:1).
const choiceOn = 'border-primary-600 bg-primary-600 text-white hover:bg-primary-700 dark:border-primary-500';
const choiceOff =
  'border-slate-300 bg-white text-slate-700 hover:border-slate-400 hover:bg-slate-50 dark:border-slate-600 dark:bg-slate-900 dark:text-slate-200 dark:hover:bg-slate-800';

/** A label above its control, with optional help below. */
export function Field({
  label,
  htmlFor,
  icon,
  help,
  children,
}: {
  label: string;
  htmlFor?: string;
  icon?: ReactNode;
  help?: ReactNode;
  children: ReactNode;
}) {
  const Label = htmlFor ? 'label' : 'div';
  return (
    <div className="flex flex-col gap-2">
      <Label htmlFor={htmlFor} className="flex items-center gap-2 text-base font-semibold text-slate-800 dark:text-slate-100">
        {icon}
        {label}
      </Label>
      {children}
      {help && <div className="text-sm text-slate-500 dark:text-slate-400">{help}</div>}
    </div>
  );
}

/** A button that is filled while on. */
export function ChoiceButton({
  selected,
  onClick,
  children,
  pressed,
}: {
  selected: boolean;
  onClick: () => void;
  children: ReactNode;
  /** aria-pressed for on/off toggles; radio-like groups use aria-checked instead. */
  pressed?: boolean;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={pressed}
      className={`${choiceBase} ${selected ? choiceOn : choiceOff}`}
    >
      {children}
    </button>
  );
}

/** One choice among a few values, shown as a row of buttons. */
export function ChoiceGroup<T extends string>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: T;
  options: ReadonlyArray<{ value: T; label: string }>;
  onChange: (value: T) => void;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="flex flex-wrap gap-2">
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          role="radio"
          aria-checked={option.value === value}
          onClick={() => onChange(option.value)}
          className={`${choiceBase} ${option.value === value ? choiceOn : choiceOff}`}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

/** The enabled/disabled toggle: "Activé" filled, "Désactivé" outlined. */
export function EnabledToggle({
  label,
  on,
  onChange,
}: {
  label: string;
  on: boolean;
  onChange: (on: boolean) => void;
}) {
  const { t } = useTranslation();
  const state = on ? t('setup.enabled') : t('setup.disabled');
  return (
    <button
      type="button"
      aria-pressed={on}
      // The name holds the visible word too, so that a person who says what
      // they see (voice control) reaches the button.
      aria-label={`${label}, ${state}`}
      onClick={() => onChange(!on)}
      className={`${choiceBase} min-w-36 ${on ? choiceOn : choiceOff}`}
    >
      {state}
    </button>
  );
}

/** A label on the left and its control on the right. */
export function SettingRow({ label, icon, children }: { label: string; icon?: ReactNode; children: ReactNode }) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-3">
      <span className="flex items-center gap-2 text-base font-semibold text-slate-800 dark:text-slate-100">
        {icon}
        {label}
      </span>
      {children}
    </div>
  );
}
