import { LoaderCircle, Search } from 'lucide-react';
import type { TFunction } from 'i18next';
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { describeError } from '../../service/errors';
import { createRenter } from '../../service/renters-api';
import type { Renter, RenterTag } from '../../service/types';
import { useScanField } from '../../scanner/use-scan-field';
import { toast } from '../../ui/toast';
import { RenterSummary } from './renter-card';
import type { RenterBadge } from './use-renter-badge';
import { MIN_SEARCH_LENGTH, useRenterSearch, type RenterSearch } from './use-renter-search';

export type RenterPickerProps = {
  onSelect: (renter: Renter) => void;
  selected: Renter | null;
  onClear?: () => void;
  autoFocus?: boolean;
  variant?: 'inline' | 'popover';
  /** The screen's badge handling: the field takes a scanned badge as a pick. */
  badge: RenterBadge;
};

const cardClass =
  'w-full rounded-xl border-2 px-3 py-2 text-left transition-colors hover:bg-slate-50 dark:hover:bg-slate-800';

export function TagRow({ tags, selectedIds, onToggle }: { tags: RenterTag[]; selectedIds: number[]; onToggle: (id: number) => void }) {
  if (tags.length === 0) return null;
  return (
    <div className="flex flex-wrap gap-2">
      {tags.map((tag) => {
        const on = selectedIds.includes(tag.id);
        return (
          <button
            key={tag.id}
            type="button"
            aria-pressed={on}
            // The text field keeps the focus, so typing goes on after a chip.
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => onToggle(tag.id)}
            className={`rounded-full border px-3 py-1 text-sm font-medium ${
              on
                ? 'border-primary-600 bg-primary-600 text-white'
                : 'border-slate-300 bg-white text-slate-700 dark:border-slate-600 dark:bg-slate-900 dark:text-slate-200'
            }`}
          >
            {tag.name}
          </button>
        );
      })}
    </div>
  );
}

const CREATE_OFFLINE_ID = 'renter-create-offline';

function Spinner() {
  return <LoaderCircle aria-hidden className="size-5 animate-spin text-slate-500" />;
}

type Listing = {
  search: RenterSearch;
  creating: boolean;
  onPick: (renter: Renter) => void;
  onCreate: () => void;
  cardRefs: RefObject<Array<HTMLButtonElement | null>>;
};

/** The first row of the picker's table that applies, or null when none does. */
function listingContent({ search, creating, onPick, onCreate, cardRefs }: Listing, t: TFunction): ReactNode {
  const trimmed = search.text.trim();
  const asked = trimmed.length >= MIN_SEARCH_LENGTH || search.selectedTagIds.length > 0;
  const tagRow = <TagRow tags={search.tags} selectedIds={search.selectedTagIds} onToggle={search.toggleTag} />;

  if (search.results.length > 0) {
    return (
      <>
        {tagRow}
        <ul className="flex flex-col gap-2" role="listbox" aria-label={t('renterSearch.placeholder')}>
          {search.results.map((renter, index) => {
            const highlighted = index === search.highlight;
            return (
              <li key={renter.id} role="option" aria-selected={highlighted}>
                <button
                  type="button"
                  ref={(el) => {
                    cardRefs.current[index] = el;
                  }}
                  onClick={() => onPick(renter)}
                  className={`${cardClass} ${highlighted ? 'border-primary-500 bg-primary-50 dark:bg-primary-900/30' : 'border-slate-200 dark:border-slate-700'}`}
                >
                  <RenterSummary renter={renter} />
                </button>
              </li>
            );
          })}
        </ul>
      </>
    );
  }
  if (search.searching && asked) {
    return (
      <>
        {tagRow}
        <div className="flex justify-center py-2">
          <Spinner />
        </div>
      </>
    );
  }
  if (asked) {
    return (
      <>
        {tagRow}
        <p className="text-slate-600 dark:text-slate-400">{t('renterSearch.noResults')}</p>
        <button
          type="button"
          // Only the service can create a renter.
          disabled={creating || search.offline || trimmed.length < MIN_SEARCH_LENGTH}
          aria-describedby={search.offline ? CREATE_OFFLINE_ID : undefined}
          onClick={onCreate}
          className="flex items-center justify-center gap-2 rounded-xl bg-primary-600 px-4 py-3 font-semibold text-white hover:bg-primary-700 disabled:opacity-50"
        >
          {creating ? <Spinner /> : null}
          {t('renterSearch.create', { name: trimmed })}
        </button>
        {search.offline ? (
          <p id={CREATE_OFFLINE_ID} role="status" className="text-sm font-medium text-amber-700 dark:text-amber-300">
            {t('renterSearch.createNeedsService')}
          </p>
        ) : null}
      </>
    );
  }
  if (search.recent.length > 0) {
    return (
      <>
        {tagRow}
        <h3 className="text-sm font-semibold uppercase tracking-wide text-slate-500">{t('renterSearch.recentHeading')}</h3>
        <ul className="flex flex-col gap-2">
          {search.recent.map((renter) => (
            <li key={renter.id}>
              <button type="button" onClick={() => onPick(renter)} className={`${cardClass} border-slate-200 dark:border-slate-700`}>
                <RenterSummary renter={renter} />
              </button>
            </li>
          ))}
        </ul>
      </>
    );
  }
  return search.tags.length > 0 ? tagRow : null;
}

function SelectedRenter({ renter, onClear }: { renter: Renter; onClear?: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="rounded-xl border-2 border-primary-500 bg-primary-50 px-3 py-2 dark:bg-primary-900/30">
      <RenterSummary
        renter={renter}
        trailing={
          onClear ? (
            <button
              type="button"
              onClick={onClear}
              className="rounded-lg border border-slate-300 bg-white px-3 py-2 text-sm font-medium text-slate-800 hover:bg-slate-50 dark:border-slate-600 dark:bg-slate-900 dark:text-slate-100"
            >
              {t('renterSearch.change')}
            </button>
          ) : null
        }
      />
    </div>
  );
}

/** Finds a renter by name or phone, narrowed by tags; offers the recent ones and creates a missing one. */
export function RenterPicker({ onSelect, selected, onClear, autoFocus = true, variant = 'inline', badge }: RenterPickerProps) {
  const { t } = useTranslation();
  const search = useRenterSearch({ recentWanted: selected === null });
  const [creating, setCreating] = useState(false);
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const cardRefs = useRef<Array<HTMLButtonElement | null>>([]);
  const { highlight, results } = search;

  useEffect(() => {
    if (highlight >= 0) cardRefs.current[highlight]?.scrollIntoView({ block: 'nearest' });
  }, [highlight]);

  useEffect(() => {
    badge.shown.current = [...search.recent, ...results];
  }, [badge, search.recent, results]);

  // A scan into the field: a badge picks its renter, an item's label is
  // refused; neither stays typed. Anything else is the person's text.
  const onScanKey = useScanField(({ code, before }) => {
    const outcome = badge.takeRenterCode(code);
    if (outcome === null) return false;
    search.setText(outcome === 'badge' ? '' : before);
    if (outcome === 'badge') setOpen(false);
    return true;
  });

  useEffect(() => {
    if (variant !== 'popover' || !open) return;
    const closeOutside = (event: MouseEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', closeOutside);
    return () => document.removeEventListener('mousedown', closeOutside);
  }, [variant, open]);

  if (selected) return <SelectedRenter renter={selected} onClear={onClear} />;

  const pick = (renter: Renter) => {
    setOpen(false);
    onSelect(renter);
  };

  const create = async () => {
    const name = search.text.trim();
    if (name.length < MIN_SEARCH_LENGTH) return;
    setCreating(true);
    try {
      const renter = await createRenter(name);
      pick(renter);
      search.clearSearch();
    } catch (error) {
      toast.error(describeError(error, t('renterSearch.createError')));
    } finally {
      setCreating(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (onScanKey(event) || results.length === 0) return;
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      search.setHighlight(Math.min(highlight + 1, results.length - 1));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      search.setHighlight(highlight > 0 ? highlight - 1 : highlight);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const renter = results[highlight];
      if (renter) pick(renter);
    }
  };

  const content = listingContent({ search, creating, onPick: pick, onCreate: () => void create(), cardRefs }, t);
  const listing =
    content === null ? null : variant === 'popover' ? (
      open ? (
        <div className="absolute inset-x-0 top-full z-30 mt-2 flex max-h-[60vh] flex-col gap-3 overflow-y-auto rounded-xl border border-slate-200 bg-white p-3 shadow-xl dark:border-slate-700 dark:bg-slate-900">
          {content}
        </div>
      ) : null
    ) : (
      <div className="mt-3 flex flex-col gap-3">{content}</div>
    );

  return (
    <div ref={rootRef} className="relative w-full">
      <div className="relative">
        <Search aria-hidden className="pointer-events-none absolute left-3 top-1/2 size-5 -translate-y-1/2 text-slate-400" />
        <input
          type="text"
          value={search.text}
          onChange={(e) => {
            search.setText(e.target.value);
            setOpen(true);
          }}
          // The autofocus at start and after a posting has no element it came
          // from and leaves the pop-over shut, so the mode tabs stay free; a
          // press, a Tab into the field or typing opens it.
          onFocus={(e) => {
            if (e.relatedTarget !== null) setOpen(true);
          }}
          onPointerDown={() => setOpen(true)}
          onKeyDown={onKeyDown}
          autoFocus={autoFocus}
          placeholder={t('renterSearch.placeholder')}
          aria-label={t('renterSearch.placeholder')}
          className="h-12 w-full rounded-xl border-2 border-slate-300 bg-white pl-10 pr-10 text-lg text-slate-900 focus:border-primary-500 focus:outline-none dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100"
        />
        {search.searching ? (
          <span className="absolute right-3 top-1/2 -translate-y-1/2">
            <Spinner />
          </span>
        ) : null}
      </div>
      {listing}
    </div>
  );
}
