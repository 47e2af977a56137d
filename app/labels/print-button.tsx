import { Check, LoaderCircle, Printer } from 'lucide-react';

export type PrintStatus = 'idle' | 'printing' | 'done' | 'error';

/** Both dialogs ask their owner to close this long after a successful direct print. */
export const CLOSE_AFTER_PRINT_MS = 800;

interface Props {
  status: PrintStatus;
  /** Nothing to print yet. */
  disabled: boolean;
  onClick: () => void;
  texts: { printing: string; sent: string; print: string };
}

/** The large print button of both print dialogs; it stays disabled once the labels were sent. */
export function PrintButton({ status, disabled, onClick, texts }: Props) {
  const icon =
    status === 'printing' ? (
      <LoaderCircle aria-hidden className="size-6 animate-spin" />
    ) : status === 'done' ? (
      <Check aria-hidden className="size-6" />
    ) : (
      <Printer aria-hidden className="size-6" />
    );
  const text = status === 'printing' ? texts.printing : status === 'done' ? texts.sent : texts.print;
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled || status === 'printing' || status === 'done'}
      className="flex h-14 items-center justify-center gap-3 rounded-xl bg-primary-600 text-xl font-bold text-white hover:bg-primary-700 disabled:opacity-50"
    >
      {icon}
      {text}
    </button>
  );
}

/** What went wrong, in the kiosk's language and saying what to do; `detail`: the failure's own words. */
export type PrintFailure = { text: string; detail: string };

/** The red box of a failed print: what to do, then what the printing system said, smaller. */
export function PrintError({ failure, detailLabel }: { failure: PrintFailure; detailLabel: (detail: string) => string }) {
  return (
    <p
      role="alert"
      className="flex flex-col gap-1 rounded-xl border border-red-300 bg-red-50 p-3 text-base break-words text-red-800 dark:border-red-800 dark:bg-red-950 dark:text-red-200"
    >
      <span>{failure.text}</span>
      {failure.detail !== '' && <span className="text-sm whitespace-pre-wrap">{detailLabel(failure.detail)}</span>}
    </p>
  );
}
