import { Minus, Plus } from 'lucide-react';
import { inputClass } from './form-controls';
import { stepLabelSize } from './form-rules';

interface Props {
  id: string;
  label: string;
  value: string;
  /** Where the buttons start from while the field holds no number. */
  fallback: number;
  invalid: boolean;
  /** The inline message that explains a refused value. */
  errorId: string;
  onChange: (text: string) => void;
}

const stepButton =
  'grid size-12 shrink-0 place-items-center rounded-xl border border-slate-300 bg-white text-slate-800 hover:bg-slate-50 dark:border-slate-600 dark:bg-slate-900 dark:text-slate-100 dark:hover:bg-slate-800';

/**
 * A size in millimetres: a text field kept exactly as typed (checked on save,
 * never rewritten mid-edit) between minus and plus buttons large enough for
 * a finger. Focusing the field selects its text, so typing replaces it.
 */
export function LabelSizeField({ id, label, value, fallback, invalid, errorId, onChange }: Props) {
  return (
    <div className="flex items-center gap-1.5">
      <button type="button" aria-label={`${label} −`} onClick={() => onChange(String(stepLabelSize(value, -1, fallback)))} className={stepButton}>
        <Minus aria-hidden className="size-5" />
      </button>
      <input
        id={id}
        type="text"
        inputMode="decimal"
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onFocus={(e) => e.currentTarget.select()}
        placeholder={label}
        aria-label={label}
        aria-invalid={invalid || undefined}
        aria-describedby={invalid ? errorId : undefined}
        autoComplete="off"
        className={`${inputClass} w-24 text-center tabular-nums ${invalid ? 'border-red-600 dark:border-red-400' : ''}`}
      />
      <button type="button" aria-label={`${label} +`} onClick={() => onChange(String(stepLabelSize(value, 1, fallback)))} className={stepButton}>
        <Plus aria-hidden className="size-5" />
      </button>
    </div>
  );
}
