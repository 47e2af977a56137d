import { Check, LoaderCircle, Plus, Printer, Search, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../config/settings-store';
import { errorMessage } from '../lib/error-message';
import { searchItems } from '../service/kiosk-api';
import { toLabelTarget } from '../service/mappings';
import type { LabelTarget } from '../service/types';
import { DialogFrame } from '../ui/dialog-frame';
import { buildLabelHtml, joinLabels } from './label-html';
import { printLabelHtml, printLabelSilent } from './label-print';
import { displayCode, qrPayload, type LabelSpec } from './label-spec';
import { CLOSE_AFTER_PRINT_MS, PrintButton, PrintError, type PrintFailure, type PrintStatus } from './print-button';
import { PrinterLine } from './printer-line';
import { makeQrDataUrl } from './qr-image';
import { usePrinterCheck } from './use-printer-check';

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export const BATCH_SEARCH_DELAY_MS = 350;
const MIN_SEARCH_LENGTH = 2;

// The batch prints items and their units only.
const batchLetter = (target: LabelTarget) => (target.type === 'item' ? 'i' : 'v');

/** Searches the inventory, collects several items or units and prints one label for each. */
export function BatchPrintDialog({ open, onOpenChange }: Props) {
  const { t } = useTranslation();
  const printerName = useSettingsStore((s) => s.printerName);
  const widthMm = useSettingsStore((s) => s.labelWidthMm);
  const heightMm = useSettingsStore((s) => s.labelHeightMm);
  const direct = printerName !== '';
  const printerCheck = usePrinterCheck(open, printerName);

  const [searchText, setSearchText] = useState('');
  const [results, setResults] = useState<LabelTarget[]>([]);
  const [searching, setSearching] = useState(false);
  const [selection, setSelection] = useState<LabelTarget[]>([]);
  const [status, setStatus] = useState<PrintStatus>('idle');
  const [failure, setFailure] = useState<PrintFailure | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Only the latest search may fill the list: a slower, older reply would
  // otherwise replace the results of the text now in the field.
  const latestSearch = useRef(0);
  const searchField = useRef<HTMLInputElement>(null);

  const cancelPendingSearch = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  useEffect(() => {
    if (open) return;
    cancelPendingSearch();
    latestSearch.current += 1;
    setSearchText('');
    setResults([]);
    setSearching(false);
    setSelection([]);
    setStatus('idle');
    setFailure(null);
  }, [open]);

  useEffect(() => cancelPendingSearch, []);

  const onSearchChange = (text: string) => {
    setSearchText(text);
    cancelPendingSearch();
    const ticket = ++latestSearch.current;
    if (text.trim().length < MIN_SEARCH_LENGTH) {
      setResults([]);
      setSearching(false);
      return;
    }
    setSearching(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      searchItems(text, 10)
        .then(
          (found) => found.map((result) => toLabelTarget(result, result.type)),
          () => [],
        )
        .then((targets) => {
          if (ticket !== latestSearch.current) return;
          setResults(targets);
          setSearching(false);
        });
    }, BATCH_SEARCH_DELAY_MS);
  };

  const select = (target: LabelTarget) =>
    setSelection((current) => (current.some((s) => s.uuid === target.uuid) ? current : [...current, target]));
  const unselect = (uuid: string) => setSelection((current) => current.filter((s) => s.uuid !== uuid));

  const fail = (text: string, error: unknown) => {
    setStatus('error');
    setFailure({ text, detail: errorMessage(error) });
  };

  const print = async () => {
    if (selection.length === 0) return;
    setStatus('printing');
    setFailure(null);
    let images: string[];
    try {
      images = await Promise.all(selection.map((target) => makeQrDataUrl(qrPayload(batchLetter(target), target.uuid))));
    } catch (error) {
      fail(t('printDialog.qrError'), error);
      return;
    }
    const specs: LabelSpec[] = selection.map((target, i) => ({
      qrDataUrl: images[i],
      name: target.name,
      code: displayCode(target.code),
      widthMm,
      heightMm,
      labelType: target.type,
    }));
    try {
      if (direct) {
        // One host call at a time; a failure stops the batch at that label.
        for (const spec of specs) await printLabelSilent({ ...spec, printerName, copies: 1 });
        setStatus('done');
        setTimeout(() => onOpenChange(false), CLOSE_AFTER_PRINT_MS);
      } else {
        await printLabelHtml(joinLabels(specs.map(buildLabelHtml)));
        setStatus('idle');
      }
    } catch (error) {
      fail(direct ? t('printDialog.directFailed', { name: printerName }) : t('printDialog.pageFailed'), error);
    }
  };

  const selectedIds = new Set(selection.map((s) => s.uuid));

  return (
    <DialogFrame
      open={open}
      onOpenChange={onOpenChange}
      closeLabel={t('common.close')}
      width="lg"
      // Centred, it would move under the finger as the selection grows.
      placement="top"
      onOpenAutoFocus={(event) => {
        event.preventDefault();
        searchField.current?.focus();
      }}
      title={
        <span className="flex items-center gap-3">
          <Printer aria-hidden className="size-7 shrink-0" />
          {t('batchPrint.title')}
        </span>
      }
      description={t('batchPrint.description')}
    >
      <div className="flex max-h-[calc(85vh-9rem)] flex-col gap-4 overflow-y-auto">
        <div className="relative">
          <Search aria-hidden className="pointer-events-none absolute top-1/2 left-3 size-5 -translate-y-1/2 text-slate-400" />
          <input
            ref={searchField}
            type="search"
            value={searchText}
            onChange={(e) => onSearchChange(e.target.value)}
            placeholder={t('batchPrint.searchPlaceholder')}
            aria-label={t('batchPrint.searchPlaceholder')}
            autoComplete="off"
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

        {results.length > 0 && (
          <ul className="flex max-h-[140px] flex-col gap-1 overflow-y-auto" aria-label={t('batchPrint.searchPlaceholder')}>
            {results.map((target) => {
              const selected = selectedIds.has(target.uuid);
              return (
                <li key={target.uuid}>
                  <button
                    type="button"
                    aria-pressed={selected}
                    onClick={() => !selected && select(target)}
                    className={`flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left ${
                      selected
                        ? 'bg-green-100 text-green-900 dark:bg-green-900/40 dark:text-green-100'
                        : 'hover:bg-slate-100 dark:hover:bg-slate-800'
                    }`}
                  >
                    {selected ? <Check aria-hidden className="size-5 shrink-0" /> : <Plus aria-hidden className="size-5 shrink-0" />}
                    <span className="min-w-0 flex-1 truncate text-base">{target.name}</span>
                    {target.code && <span className="shrink-0 text-sm text-slate-700 dark:text-slate-300">{target.code}</span>}
                  </button>
                </li>
              );
            })}
          </ul>
        )}

        {selection.length > 0 && (
          <div className="flex flex-col gap-2">
            <p className="text-base font-semibold">{t('batchPrint.selectedCount', { count: selection.length })}</p>
            <ul className="flex max-h-[120px] flex-col gap-1 overflow-y-auto" data-testid="batch-selection">
              {selection.map((target) => (
                <li key={target.uuid} className="flex items-center gap-2 rounded-lg bg-slate-100 px-3 py-1 dark:bg-slate-800">
                  <span className="min-w-0 flex-1 truncate">{target.name}</span>
                  <button
                    type="button"
                    onClick={() => unselect(target.uuid)}
                    aria-label={t('batchPrint.remove', { name: target.name })}
                    title={t('batchPrint.remove', { name: target.name })}
                    className="grid size-9 shrink-0 place-items-center rounded-lg hover:bg-slate-200 dark:hover:bg-slate-700"
                  >
                    <X aria-hidden className="size-5" />
                  </button>
                </li>
              ))}
            </ul>
          </div>
        )}

        {direct && (
          <PrinterLine text={t('batchPrint.printerName', { name: printerName })} printerName={printerName} check={printerCheck} />
        )}

        {status === 'error' && failure && <PrintError failure={failure} detailLabel={(detail) => t('printDialog.failureDetail', { detail })} />}
      </div>

      <PrintButton
        status={status}
        disabled={selection.length === 0}
        onClick={() => void print()}
        texts={{
          printing: t('batchPrint.printing'),
          sent: t('batchPrint.sent'),
          print: t('batchPrint.printCount', { count: selection.length }),
        }}
      />
    </DialogFrame>
  );
}
