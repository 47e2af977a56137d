import { Minus, Plus } from 'lucide-react';
import { useEffect, useState, type KeyboardEvent } from 'react';

interface Props {
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  step?: number;
  disabled?: boolean;
  /** Accessible name of the field; the buttons get it with " −" and " +". */
  label?: string;
}

function clamp(n: number, min: number, max: number | undefined): number {
  return Math.min(Math.max(n, min), max ?? Number.POSITIVE_INFINITY);
}

const buttonClass =
  'flex h-11 w-11 shrink-0 items-center justify-center rounded-xl border-2 border-slate-300 bg-white text-slate-800 hover:bg-slate-50 disabled:opacity-40 dark:border-slate-600 dark:bg-slate-900 dark:text-slate-100 dark:hover:bg-slate-800';

/** Minus / number / plus. Typing is committed on blur or Enter, clamped, and reported only when it changes the value. */
export function QuantityStepper({ value, onChange, min = 0, max, step = 1, disabled = false, label }: Props) {
  const [pending, setPending] = useState(String(value));
  useEffect(() => setPending(String(value)), [value]);

  const report = (next: number) => {
    const clamped = clamp(next, min, max);
    setPending(String(clamped));
    if (clamped !== value) onChange(clamped);
  };

  const commit = () => {
    // Whole units only: "2.5" reads as 2, as parseInt does.
    const parsed = Number.parseInt(pending.trim(), 10);
    if (Number.isNaN(parsed)) setPending(String(value));
    else report(parsed);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      e.currentTarget.blur();
    }
  };

  return (
    <div className="flex items-center gap-1.5">
      <button
        type="button"
        aria-label={label ? `${label} −` : '−'}
        disabled={disabled || value <= min}
        onClick={() => report(value - step)}
        className={buttonClass}
      >
        <Minus aria-hidden className="h-5 w-5" />
      </button>
      <input
        type="text"
        inputMode="numeric"
        aria-label={label}
        value={pending}
        disabled={disabled}
        onChange={(e) => setPending(e.target.value)}
        onFocus={(e) => e.currentTarget.select()}
        // Every press selects the value, so typing 2 over "1" gives 2, not 12:
        // the engines place the caret when the press ends (WebKit even after a
        // focus that selected), unless that is prevented.
        onMouseUp={(e) => {
          e.preventDefault();
          e.currentTarget.select();
        }}
        onBlur={commit}
        onKeyDown={onKeyDown}
        className="h-11 w-16 rounded-xl border-2 border-slate-300 bg-white text-center text-lg font-semibold tabular-nums text-slate-900 focus:border-primary-600 disabled:opacity-40 dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100"
      />
      <button
        type="button"
        aria-label={label ? `${label} +` : '+'}
        disabled={disabled || (max !== undefined && value >= max)}
        onClick={() => report(value + step)}
        className={buttonClass}
      >
        <Plus aria-hidden className="h-5 w-5" />
      </button>
    </div>
  );
}
