import { CalendarDays, LoaderCircle, Package, PackageSearch, RefreshCw, ScanLine, SearchX, UserRoundCheck, Users } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { OpenRental, SearchResult } from '../../service/types';
import { useScannerBinding } from '../../scanner/use-scanner-binding';
import { QueuedReturnMark } from '../rentals/open-rentals-list';
import { holdersText } from './holders-texts';
import { heldQuantity, resultToHeldItem, useHolders, type HeldItem } from './use-holders';

const cardClass = 'rounded-2xl border border-slate-200 bg-white dark:border-slate-700 dark:bg-slate-900';
const secondaryButton =
  'flex h-12 items-center gap-2 rounded-xl border-2 border-slate-300 bg-white px-4 text-lg font-medium text-slate-800 hover:bg-slate-50 disabled:opacity-50 dark:border-slate-600 dark:bg-slate-900 dark:text-slate-100 dark:hover:bg-slate-800';

/** "medium" date of the interface language; a text that is no date is shown as it came. */
function formatDueDate(value: string, language: string): string {
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? value : date.toLocaleDateString(language, { dateStyle: 'medium' });
}

function HolderRow({ rental, itemId }: { rental: OpenRental; itemId: number }) {
  const { i18n } = useTranslation();
  return (
    <li className="flex items-center gap-4 px-5 py-4">
      <UserRoundCheck aria-hidden className="size-7 shrink-0 text-primary-600 dark:text-primary-400" />
      <div className="min-w-0 flex-1">
        <p className="truncate text-xl font-semibold">{rental.renter?.name || holdersText('unknownRenter')}</p>
        {rental.expected_return_at && (
          <p className="mt-1 flex items-center gap-2 text-base text-slate-600 dark:text-slate-300">
            <CalendarDays aria-hidden className="size-5" />
            {holdersText('dueOn', { date: formatDueDate(rental.expected_return_at, i18n.language) })}
          </p>
        )}
        {rental.queuedReturn ? <QueuedReturnMark /> : null}
      </div>
      <span className="text-2xl font-bold tabular-nums">×{heldQuantity(rental, itemId)}</span>
    </li>
  );
}

function HoldersList({ item, holders, loading }: { item: HeldItem; holders: OpenRental[]; loading: boolean }) {
  if (loading) {
    return (
      <div role="status" className="flex items-center justify-center gap-3 py-12 text-lg text-slate-600 dark:text-slate-300">
        <LoaderCircle aria-hidden className="size-7 animate-spin" />
        {holdersText('loading')}
      </div>
    );
  }
  if (holders.length === 0) {
    return (
      <div className="flex flex-col items-center gap-2 py-12 text-center">
        <PackageSearch aria-hidden className="size-12 text-slate-400" />
        <p className="text-xl font-semibold">{holdersText('empty')}</p>
        <p className="text-base text-slate-600 dark:text-slate-300">{holdersText('emptyHint')}</p>
      </div>
    );
  }
  return (
    <ul className={`${cardClass} divide-y divide-slate-200 dark:divide-slate-700`}>
      {holders.map((rental) => (
        <HolderRow key={rental.uuid || rental.id} rental={rental} itemId={item.id} />
      ))}
    </ul>
  );
}

function ItemMode({
  item,
  holders,
  loading,
  onRefresh,
  onChangeItem,
}: {
  item: HeldItem;
  holders: OpenRental[];
  loading: boolean;
  onRefresh: () => void;
  onChangeItem: () => void;
}) {
  return (
    <section className="flex flex-col gap-4">
      <div className={`${cardClass} flex flex-wrap items-center gap-4 p-5`}>
        <Package aria-hidden className="size-10 shrink-0 text-primary-600 dark:text-primary-400" />
        <div className="min-w-0 flex-1">
          <h2 className="truncate text-2xl font-semibold">{item.name}</h2>
          {item.code && <p className="font-mono text-base text-slate-600 dark:text-slate-300">{item.code}</p>}
        </div>
        <button type="button" onClick={onRefresh} disabled={loading} className={secondaryButton}>
          <RefreshCw aria-hidden className={`size-5 ${loading ? 'animate-spin' : ''}`} />
          {holdersText('refresh')}
        </button>
        <button type="button" onClick={onChangeItem} className={secondaryButton}>
          {holdersText('changeItem')}
        </button>
      </div>
      <HoldersList item={item} holders={holders} loading={loading} />
    </section>
  );
}

function SearchMode({
  text,
  onText,
  searching,
  showNoMatch,
  results,
  onPick,
}: {
  text: string;
  onText: (text: string) => void;
  searching: boolean;
  showNoMatch: boolean;
  results: SearchResult[];
  onPick: (result: SearchResult) => void;
}) {
  const field = useRef<HTMLInputElement>(null);
  // Focused on opening: a scan then arrives as typed text and is searched.
  useEffect(() => field.current?.focus(), []);

  return (
    <section className="flex flex-col gap-4">
      <div className={`${cardClass} flex flex-col items-center gap-4 p-6`}>
        <ScanLine aria-hidden className="size-14 text-primary-600 dark:text-primary-400" />
        <p className="text-xl text-slate-700 dark:text-slate-200">{holdersText('scanHint')}</p>
        <div className="relative w-full max-w-2xl">
          <input
            ref={field}
            type="search"
            value={text}
            onChange={(e) => onText(e.target.value)}
            placeholder={holdersText('searchPlaceholder')}
            aria-label={holdersText('searchPlaceholder')}
            className="h-14 w-full rounded-xl border-2 border-slate-300 bg-white px-4 pr-12 text-xl text-slate-900 placeholder:text-slate-500 focus:border-primary-500 focus:outline-none dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100 dark:placeholder:text-slate-400"
          />
          {searching && (
            <LoaderCircle aria-hidden data-testid="holders-searching" className="absolute top-4 right-4 size-6 animate-spin text-slate-500" />
          )}
        </div>
      </div>
      {showNoMatch && (
        <div role="status" className="flex flex-col items-center gap-2 py-6 text-center">
          <SearchX aria-hidden className="size-12 text-slate-400" />
          <p className="text-xl font-semibold">{holdersText('noMatch')}</p>
          <p className="text-base text-slate-600 dark:text-slate-300">{holdersText('noMatchHint')}</p>
        </div>
      )}
      {results.length > 0 && (
        <ul className="grid gap-3 sm:grid-cols-2">
          {results.map((result) => (
            <li key={`${result.type}-${result.id}`}>
              <button
                type="button"
                onClick={() => onPick(result)}
                className={`${cardClass} flex w-full flex-col items-start px-5 py-4 text-left hover:border-primary-400 hover:bg-primary-50 dark:hover:bg-slate-800`}
              >
                <span className="text-xl font-semibold">{result.name}</span>
                {result.code && <span className="font-mono text-base text-slate-600 dark:text-slate-300">{result.code}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

/** Who currently holds a tool: scan it or type its name or code. */
export function HoldersScreen() {
  const holders = useHolders();
  useScannerBinding((code) => void holders.handleScan(code));

  const showNoMatch =
    holders.searched && !holders.searching && holders.results.length === 0 && holders.text.trim() !== '';

  return (
    <div className="mx-auto flex max-w-4xl flex-col gap-6 p-6">
      <h1 className="flex items-center gap-3 text-3xl font-semibold">
        <Users aria-hidden className="size-8 text-primary-600 dark:text-primary-400" />
        {holdersText('title')}
      </h1>
      {holders.selected ? (
        <ItemMode
          item={holders.selected}
          holders={holders.holders}
          loading={holders.loadingHolders}
          onRefresh={holders.refresh}
          onChangeItem={holders.changeItem}
        />
      ) : (
        <SearchMode
          text={holders.text}
          onText={holders.setText}
          searching={holders.searching}
          showNoMatch={showNoMatch}
          results={holders.results}
          onPick={(result) => holders.select(resultToHeldItem(result))}
        />
      )}
    </div>
  );
}
