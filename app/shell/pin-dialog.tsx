import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useConfigStore } from '../config/config-store';
import { DialogFrame } from '../ui/dialog-frame';

export type PinPurpose = 'settings' | 'exit-kiosk';

const OPEN_FOCUS_DELAY_MS = 50;
const RETRY_FOCUS_DELAY_MS = 100;
const DEFAULT_CELL_COUNT = 4;

/**
 * One cell per digit of the stored PIN (four when it has four, or none): a
 * PIN from a payload may have up to 8 digits and one typed on the setup
 * screen as few as 1, and every stored PIN must stay enterable.
 */
export function pinCellCount(pin: string): number {
  return pin.length > 0 ? pin.length : DEFAULT_CELL_COUNT;
}

interface PinPadProps {
  purpose: PinPurpose;
  onAccepted: (purpose: PinPurpose) => void;
  onCancel: () => void;
}

function PinPad({ purpose, onAccepted, onCancel }: PinPadProps) {
  const { t } = useTranslation();
  const expected = useConfigStore((s) => s.pin);
  const count = pinCellCount(expected);
  const [cells, setCells] = useState<string[]>(() => Array<string>(count).fill(''));
  const [error, setError] = useState(false);
  const inputs = useRef<Array<HTMLInputElement | null>>([]);
  const timers = useRef<number[]>([]);

  const focusCell = (index: number, delayMs = 0) => {
    const focus = () => inputs.current[index]?.focus();
    if (delayMs === 0) focus();
    else timers.current.push(window.setTimeout(focus, delayMs));
  };

  useEffect(() => {
    focusCell(0, OPEN_FOCUS_DELAY_MS);
    const pending = timers.current;
    return () => pending.forEach((id) => window.clearTimeout(id));
  }, []);

  const enter = (index: number, raw: string) => {
    const digit = raw.replace(/\D/g, '').slice(-1);
    const next = [...cells];
    next[index] = digit;
    setError(false);
    if (digit === '') {
      setCells(next);
      return;
    }
    if (index === count - 1) {
      if (next.join('') === expected) {
        setCells(next);
        onAccepted(purpose);
        return;
      }
      setError(true);
      setCells(Array<string>(count).fill(''));
      focusCell(0, RETRY_FOCUS_DELAY_MS);
      return;
    }
    setCells(next);
    focusCell(index + 1);
  };

  const onKeyDown = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Backspace' && cells[index] === '' && index > 0) {
      event.preventDefault();
      focusCell(index - 1);
    }
  };

  const pressDigit = (digit: string) => {
    const index = cells.indexOf('');
    if (index >= 0) enter(index, digit);
  };

  const clear = () => {
    setCells(Array<string>(count).fill(''));
    setError(false);
    focusCell(0);
  };

  const wide = count > DEFAULT_CELL_COUNT;
  const cellSize = wide ? 'h-16 w-11 text-2xl' : 'h-20 w-16 text-3xl';
  const key =
    'h-16 rounded-xl bg-slate-100 text-2xl font-semibold text-slate-900 hover:bg-slate-200 active:bg-slate-300 dark:bg-slate-800 dark:text-slate-100 dark:hover:bg-slate-700';
  const wordKey =
    'h-16 rounded-xl border border-slate-300 text-base font-medium text-slate-700 hover:bg-slate-100 dark:border-slate-600 dark:text-slate-200 dark:hover:bg-slate-800';

  return (
    <>
      <div className="mt-2 flex justify-center gap-2" data-testid="pin-cells">
        {cells.map((value, index) => (
          <input
            key={index}
            ref={(el) => {
              inputs.current[index] = el;
            }}
            type="password"
            inputMode="numeric"
            autoComplete="off"
            aria-label={t('pin.digitLabel', { n: index + 1 })}
            aria-invalid={error}
            value={value}
            onChange={(e) => enter(index, e.target.value)}
            onKeyDown={(e) => onKeyDown(index, e)}
            className={`${cellSize} rounded-xl border-2 bg-white text-center font-semibold text-slate-900 dark:bg-slate-950 dark:text-slate-100 ${
              error ? 'border-red-500 dark:border-red-400' : 'border-slate-400 focus:border-primary-600 dark:border-slate-500'
            }`}
          />
        ))}
      </div>

      <p role="alert" className="min-h-6 text-center text-base font-medium text-red-600 dark:text-red-400">
        {error ? t('pin.incorrect') : ''}
      </p>

      <div className="grid grid-cols-3 gap-3">
        {['1', '2', '3', '4', '5', '6', '7', '8', '9'].map((d) => (
          <button key={d} type="button" className={key} onClick={() => pressDigit(d)}>
            {d}
          </button>
        ))}
        <button type="button" className={wordKey} onClick={clear}>
          {t('pin.clear')}
        </button>
        <button type="button" className={key} onClick={() => pressDigit('0')}>
          0
        </button>
        <button type="button" className={wordKey} onClick={onCancel}>
          {t('pin.cancel')}
        </button>
      </div>
    </>
  );
}

interface PinDialogProps {
  /** The action waiting for the PIN; null keeps the dialog closed. */
  purpose: PinPurpose | null;
  onAccepted: (purpose: PinPurpose) => void;
  onClose: () => void;
}

export function PinDialog({ purpose, onAccepted, onClose }: PinDialogProps) {
  const { t } = useTranslation();
  const wide = pinCellCount(useConfigStore((s) => s.pin)) > DEFAULT_CELL_COUNT;
  return (
    <DialogFrame
      open={purpose !== null}
      onOpenChange={(open) => !open && onClose()}
      title={purpose === 'exit-kiosk' ? t('pin.exitKiosk') : t('pin.settingsAccess')}
      description={t('pin.enterPin')}
      width={wide ? 'md' : 'sm'}
      // The first cell takes the focus itself, 50 ms after opening.
      onOpenAutoFocus={(e) => e.preventDefault()}
    >
      {purpose !== null && <PinPad purpose={purpose} onAccepted={onAccepted} onCancel={onClose} />}
    </DialogFrame>
  );
}
