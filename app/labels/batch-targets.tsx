import { Check, LoaderCircle, Plus, Search } from 'lucide-react';
import type { Ref } from 'react';
import type { LabelTarget } from '../service/types';

// The pieces both searches of the batch print dialog show: the search field
// and the rows of what it found.

/** One selection entry per thing: an item and a renter may share a uuid. */
export function targetKey(target: LabelTarget): string {
  return `${target.type}:${target.uuid}`;
}

type SearchFieldProps = {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  searching: boolean;
  fieldRef?: Ref<HTMLInputElement>;
  autoFocus?: boolean;
};

export function BatchSearchField({ value, onChange, placeholder, searching, fieldRef, autoFocus }: SearchFieldProps) {
  return (
    <div className="relative">
      <Search aria-hidden className="pointer-events-none absolute top-1/2 left-3 size-5 -translate-y-1/2 text-slate-400" />
      <input
        ref={fieldRef}
        type="search"
        value={value}
        onChange={(e) => onChange(e.target.value)}
        placeholder={placeholder}
        aria-label={placeholder}
        autoComplete="off"
        autoFocus={autoFocus}
        className="h-12 w-full rounded-xl border border-slate-300 bg-white px-11 text-lg text-slate-900 placeholder:text-slate-400 focus:border-primary-500 focus:ring-4 focus:ring-primary-100 focus:outline-none dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100 dark:focus:ring-primary-900"
      />
      {searching && (
        <LoaderCircle
          aria-hidden
          data-testid="batch-search-spinner"
          className="absolute top-1/2 right-3 size-5 -translate-y-1/2 animate-spin text-slate-500"
        />
      )}
    </div>
  );
}

type ResultsProps = {
  targets: LabelTarget[];
  selectedKeys: ReadonlySet<string>;
  onSelect: (target: LabelTarget) => void;
  label: string;
};

/** A selected row is marked; another is added to the selection by a press. */
export function BatchResults({ targets, selectedKeys, onSelect, label }: ResultsProps) {
  if (targets.length === 0) return null;
  return (
    <ul className="flex max-h-[140px] flex-col gap-1 overflow-y-auto" aria-label={label}>
      {targets.map((target) => {
        const selected = selectedKeys.has(targetKey(target));
        return (
          <li key={targetKey(target)}>
            <button
              type="button"
              aria-pressed={selected}
              onClick={() => !selected && onSelect(target)}
              className={`flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left ${
                selected ? 'bg-green-100 text-green-900 dark:bg-green-900/40 dark:text-green-100' : 'hover:bg-slate-100 dark:hover:bg-slate-800'
              }`}
            >
              {selected ? <Check aria-hidden className="size-5 shrink-0" /> : <Plus aria-hidden className="size-5 shrink-0" />}
              <span className="min-w-0 flex-1 truncate text-base">{target.name}</span>
              {target.code && <span className="shrink-0 text-sm text-slate-500 dark:text-slate-400">{target.code}</span>}
            </button>
          </li>
        );
      })}
    </ul>
  );
}
