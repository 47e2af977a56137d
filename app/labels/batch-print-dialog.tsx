import { Printer, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorMessage } from '../lib/error-message';
import { searchItems } from '../service/kiosk-api';
import { toLabelTarget } from '../service/mappings';
import type { LabelTarget } from '../service/types';
import { DialogFrame } from '../ui/dialog-frame';
import { buildLabelHtml, joinLabels } from './label-html';
import { printLabelHtml, printLabelSilent } from './label-print';
import { BatchResults, BatchSearchField, targetKey } from './batch-targets';
import { displayCode, labelKind, qrPayload, type LabelContent } from './label-content';
import { CLOSE_AFTER_PRINT_MS, PrintButton, PrintError, type PrintFailure, type PrintStatus } from './print-button';
import { PrinterLine } from './printer-line';
import { makeQrDataUrl } from './qr-image';
import { RenterBatchSearch } from './renter-batch-search';
import { usePrintSettings } from './use-printer-check';

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export const BATCH_SEARCH_DELAY_MS = 350;
const MIN_SEARCH_LENGTH = 2;

/** What the search looks for: items and their units, or renters (their badges). */
type SearchKind = 'items' | 'renters';

const kindButton = (on: boolean) =>
  `h-11 rounded-lg px-4 text-base font-semibold ${
    on ? 'bg-primary-600 text-white' : 'border border-slate-300 text-slate-800 hover:bg-slate-100 dark:border-slate-600 dark:text-slate-100 dark:hover:bg-slate-800'
  }`;

/** Searches the inventory or the renters, collects several of them and prints one label for each. */
export function BatchPrintDialog({ open, onOpenChange }: Props) {
  const { t } = useTranslation();
  const { printerName, widthMm, heightMm, direct, printerCheck } = usePrintSettings(open);

  const [kind, setKind] = useState<SearchKind>('items');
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
    setKind('items');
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

  const select = (targets: LabelTarget[]) =>
    setSelection((current) => {
      const taken = new Set(current.map(targetKey));
      return [...current, ...targets.filter((target) => !taken.has(targetKey(target)))];
    });
  const unselect = (key: string) => setSelection((current) => current.filter((s) => targetKey(s) !== key));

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
      images = await Promise.all(selection.map((target) => makeQrDataUrl(qrPayload(labelKind(target.type).letter, target.uuid))));
    } catch (error) {
      fail(t('printDialog.qrError'), error);
      return;
    }
    const contents: LabelContent[] = selection.map((target, i) => ({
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
        for (const content of contents) await printLabelSilent({ ...content, printerName, copies: 1 });
        setStatus('done');
        setTimeout(() => onOpenChange(false), CLOSE_AFTER_PRINT_MS);
      } else {
        await printLabelHtml(joinLabels(contents.map(buildLabelHtml)));
        setStatus('idle');
      }
    } catch (error) {
      fail(direct ? t('printDialog.directFailed', { name: printerName }) : t('printDialog.pageFailed'), error);
    }
  };

  const selectedKeys = new Set(selection.map(targetKey));
  const onlyItems = selection.every((target) => target.type !== 'renter');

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
      <div className="flex max-h-[calc(85vh-14rem)] flex-col gap-4 overflow-y-auto">
        <div role="group" aria-label={t('batchPrint.kindLabel')} className="flex gap-2">
          {(['items', 'renters'] as const).map((each) => (
            <button key={each} type="button" aria-pressed={kind === each} onClick={() => setKind(each)} className={kindButton(kind === each)}>
              {t(each === 'items' ? 'batchPrint.kindItems' : 'batchPrint.kindRenters')}
            </button>
          ))}
        </div>

        {kind === 'items' ? (
          <>
            <BatchSearchField
              value={searchText}
              onChange={onSearchChange}
              placeholder={t('batchPrint.searchPlaceholder')}
              searching={searching}
              fieldRef={searchField}
            />
            <BatchResults targets={results} selectedKeys={selectedKeys} onSelect={(target) => select([target])} label={t('batchPrint.searchPlaceholder')} />
          </>
        ) : (
          <RenterBatchSearch selectedKeys={selectedKeys} onSelect={select} />
        )}

        {selection.length > 0 && (
          <div className="flex flex-col gap-2">
            <p className="text-base font-semibold">
              {t(onlyItems ? 'batchPrint.selectedCount' : 'batchPrint.selectedLabels', { count: selection.length })}
            </p>
            <ul className="flex max-h-[120px] flex-col gap-1 overflow-y-auto" data-testid="batch-selection">
              {selection.map((target) => (
                <li key={targetKey(target)} className="flex items-center gap-2 rounded-lg bg-slate-100 px-3 py-1 dark:bg-slate-800">
                  <span className="min-w-0 flex-1 truncate">{target.name}</span>
                  <button
                    type="button"
                    onClick={() => unselect(targetKey(target))}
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
