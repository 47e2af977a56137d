import { LoaderCircle } from 'lucide-react';
import type { ReactNode, Ref } from 'react';

export const inputClass =
  'h-12 w-full rounded-xl border border-slate-300 bg-white px-4 text-lg text-slate-900 placeholder:text-slate-400 focus:border-primary-500 focus:ring-4 focus:ring-primary-100 focus:outline-none dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100 dark:placeholder:text-slate-500 dark:focus:ring-primary-900';

/** A label above its control, with optional help below. */
export function Field({ label, htmlFor, help, children }: { label: string; htmlFor: string; help?: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-2">
      <label htmlFor={htmlFor} className="text-base font-semibold text-slate-800 dark:text-slate-100">
        {label}
      </label>
      {children}
      {help && <p className="text-sm text-slate-500 dark:text-slate-400">{help}</p>}
    </div>
  );
}

/** A labelled one-line text field of the item dialogs. */
export function TextField(props: {
  id: string;
  label: string;
  help?: string;
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  inputRef?: Ref<HTMLInputElement>;
}) {
  return (
    <Field label={props.label} htmlFor={props.id} help={props.help}>
      <input
        id={props.id}
        ref={props.inputRef}
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
        placeholder={props.placeholder}
        autoComplete="off"
        className={inputClass}
      />
    </Field>
  );
}

/** The item or unit a dialog works on, in a grey box: what it is, its name, then a detail line. */
export function RecordCard({ testId, heading, name, children }: { testId: string; heading: string; name: string; children?: ReactNode }) {
  return (
    <div className="rounded-xl border border-slate-200 bg-slate-50 p-3 dark:border-slate-700 dark:bg-slate-800" data-testid={testId}>
      <p className="text-sm font-semibold text-slate-500 dark:text-slate-400">{heading}</p>
      <p className="text-lg font-semibold">{name}</p>
      {children}
    </div>
  );
}

/** The red box of a failed operation, above the dialog's button. */
export function FormError({ text }: { text: string }) {
  return (
    <p role="alert" className="rounded-xl border border-red-300 bg-red-50 p-3 text-base text-red-800 dark:border-red-800 dark:bg-red-950 dark:text-red-200">
      {text}
    </p>
  );
}

/** The dialog's main button; a spinner while its operation runs. */
export function SubmitButton({ busy, disabled, children }: { busy: boolean; disabled: boolean; children: ReactNode }) {
  return (
    <button
      type="submit"
      disabled={disabled}
      className="flex h-14 items-center justify-center gap-3 rounded-xl bg-primary-600 px-6 text-lg font-semibold text-white hover:bg-primary-700 disabled:opacity-50"
    >
      {busy && <LoaderCircle aria-hidden data-testid="submit-spinner" className="size-6 animate-spin" />}
      {children}
    </button>
  );
}

/** A dialog title with its sign. */
export function DialogTitle({ icon, text }: { icon: ReactNode; text: string }) {
  return (
    <span className="flex items-center gap-3">
      {icon}
      {text}
    </span>
  );
}
