import { LoaderCircle, PackageCheck, PackageX, Plus } from 'lucide-react';
import { useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { SearchResult } from '../../service/types';
import { useScannerBinding } from '../../scanner/use-scanner-binding';
import { useItemScanField } from '../checkout/use-item-scan-field';
import { LeaveGuardDialog } from './leave-guard-dialog';
import { RentalChooserDialog, type ChooserTool } from './rental-chooser-dialog';
import { ReturnLineCard } from './return-line-card';
import { useReturnList, type ReturnLine } from './use-return-list';
import { useToolSearch } from './use-tool-search';

const cardClass = 'rounded-2xl border border-slate-200 bg-white p-5 dark:border-slate-700 dark:bg-slate-900';

function SearchCard({ list }: { list: ReturnType<typeof useReturnList> }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const field = useRef<HTMLInputElement>(null);
  const search = useToolSearch(text);
  const onSearchKeyDown = useItemScanField(setText, list.addScannedBurst);
  const busy = list.lookupRunning || list.submitting;

  const addFromField = async (event: FormEvent) => {
    event.preventDefault();
    if (text.trim() === '' || busy) return;
    await list.addByCode(text);
    setText('');
    // The field was disabled during the lookup and lost the focus; the next code goes there again.
    requestAnimationFrame(() => field.current?.focus());
  };

  const pick = (result: SearchResult) => {
    list.addTool({ item_id: result.item_id ?? result.id, name: result.name, code: result.code || null });
    setText('');
  };

  return (
    <section className={`${cardClass} flex flex-col gap-4`}>
      <form onSubmit={(e) => void addFromField(e)} className="flex gap-3">
        <div className="relative flex-1">
          <input
            ref={field}
            type="search"
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={onSearchKeyDown}
            disabled={busy}
            placeholder={t('bulkReturn.searchPlaceholder')}
            aria-label={t('bulkReturn.searchPlaceholder')}
            className="h-14 w-full rounded-xl border-2 border-slate-300 bg-white px-4 pr-12 text-xl text-slate-900 placeholder:text-slate-500 focus:border-primary-500 focus:outline-none disabled:opacity-60 dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100 dark:placeholder:text-slate-400"
          />
          {search.isSearching && (
            <LoaderCircle aria-hidden data-testid="tool-searching" className="absolute top-4 right-4 size-6 animate-spin text-slate-500" />
          )}
        </div>
        <button
          type="submit"
          disabled={text.trim() === '' || busy}
          className="flex h-14 items-center gap-2 rounded-xl bg-primary-600 px-6 text-lg font-semibold text-white hover:bg-primary-700 disabled:opacity-50"
        >
          {list.lookupRunning ? <LoaderCircle aria-hidden className="size-6 animate-spin" /> : <Plus aria-hidden className="size-6" />}
          {t('common.add')}
        </button>
      </form>
      {search.results.length > 0 && (
        <ul className="grid gap-2 sm:grid-cols-2">
          {search.results.map((result) => (
            <li key={`${result.type}-${result.id}`}>
              <button
                type="button"
                onClick={() => pick(result)}
                disabled={list.submitting}
                className="flex w-full flex-col items-start rounded-xl border-2 border-slate-200 px-4 py-3 text-left hover:border-primary-500 hover:bg-primary-50 disabled:opacity-50 dark:border-slate-700 dark:hover:bg-slate-800"
              >
                <span className="text-lg font-semibold">{result.name}</span>
                {result.code && <span className="font-mono text-base text-slate-600 dark:text-slate-300">{result.code}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function chooserToolFor(line: ReturnLine, candidateIds: number[] | undefined): ChooserTool {
  return { item_id: line.item_id, name: line.name, candidateIds: candidateIds ?? line.candidate_ids ?? [] };
}

/** Many tools back at once: scan them, adjust the counts, submit; the service finds each rental. */
export function BulkReturnScreen() {
  const { t } = useTranslation();
  const list = useReturnList();
  const [chooser, setChooser] = useState<ChooserTool | null>(null);
  useScannerBinding((code) => void list.addByCode(code));

  return (
    <div className="mx-auto flex min-h-full max-w-5xl flex-col gap-5 p-6">
      <header className="flex flex-wrap items-start gap-4">
        <div className="min-w-0 flex-1">
          <h1 className="flex items-center gap-3 text-3xl font-semibold">
            <PackageX aria-hidden className="size-8 text-primary-600 dark:text-primary-400" />
            {t('bulkReturn.title')}
          </h1>
          <p className="mt-1 text-lg text-slate-600 dark:text-slate-300">{t('bulkReturn.subtitle')}</p>
        </div>
        {list.lines.length > 0 && (
          <button
            type="button"
            onClick={list.clear}
            disabled={list.submitting}
            className="h-12 rounded-xl border-2 border-slate-300 px-5 text-lg font-medium hover:bg-slate-50 disabled:opacity-50 dark:border-slate-600 dark:hover:bg-slate-800"
          >
            {t('bulkReturn.clear')}
          </button>
        )}
      </header>

      <SearchCard list={list} />

      {list.lines.length === 0 ? (
        <p className="py-10 text-center text-xl text-slate-600 dark:text-slate-300">{t('bulkReturn.empty')}</p>
      ) : (
        <ul aria-label={t('bulkReturn.title')} className="flex flex-col gap-3">
          {list.lines.map((line) => {
            const result = list.results[line.item_id];
            return (
              <ReturnLineCard
                key={line.item_id}
                line={line}
                result={result}
                disabled={list.submitting}
                onQuantity={(quantity) => list.setQuantity(line.item_id, quantity)}
                onRemove={() => list.remove(line.item_id)}
                onChooseRental={() => setChooser(chooserToolFor(line, result?.candidate_stock_movement_ids))}
              />
            );
          })}
        </ul>
      )}

      <footer className="sticky bottom-0 mt-auto flex justify-end bg-slate-100/95 py-4 dark:bg-slate-950/95">
        <button
          type="button"
          onClick={() => void list.submit()}
          disabled={list.lines.length === 0 || list.submitting}
          className="flex h-16 items-center gap-3 rounded-2xl bg-emerald-700 px-8 text-xl font-bold text-white hover:bg-emerald-800 disabled:opacity-50"
        >
          {list.submitting ? <LoaderCircle aria-hidden className="size-7 animate-spin" /> : <PackageCheck aria-hidden className="size-7" />}
          {t('bulkReturn.submit', { count: list.lines.length })}
        </button>
      </footer>

      <RentalChooserDialog
        tool={chooser}
        onClose={() => setChooser(null)}
        onChoose={(itemId, rentalId) => {
          list.chooseRental(itemId, rentalId);
          setChooser(null);
        }}
      />
      <LeaveGuardDialog count={list.lines.length} />
    </div>
  );
}
