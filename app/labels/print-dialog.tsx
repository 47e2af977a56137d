import { LoaderCircle, Printer } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorMessage } from '../lib/error-message';
import type { LabelTarget } from '../service/types';
import { DialogFrame } from '../ui/dialog-frame';
import { copiesFromInput, MAX_COPIES, MIN_COPIES } from './copies';
import { buildLabelHtml, joinLabels } from './label-html';
import { printLabelHtml, printLabelSilent } from './label-print';
import { displayCode, labelKind, qrPayload, type LabelContent } from './label-content';
import { PrinterLine } from './printer-line';
import { CLOSE_AFTER_PRINT_MS, PrintButton, PrintError, type PrintFailure, type PrintStatus } from './print-button';
import { makeQrDataUrl } from './qr-image';
import { usePrintSettings } from './use-printer-check';

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  target: LabelTarget | null | undefined;
}

type QrImage = { state: 'generating' } | { state: 'ready'; url: string } | { state: 'failed' };

/** Previews one target's label and prints 1 to 50 copies of it. */
export function PrintDialog({ open, onOpenChange, target }: Props) {
  const { t } = useTranslation();
  const { printerName, widthMm, heightMm, direct, printerCheck } = usePrintSettings(open);

  const [qr, setQr] = useState<QrImage>({ state: 'generating' });
  const [copies, setCopies] = useState(MIN_COPIES);
  const [copiesText, setCopiesText] = useState(String(MIN_COPIES));
  const [status, setStatus] = useState<PrintStatus>('idle');
  const [failure, setFailure] = useState<PrintFailure | null>(null);

  const uuid = target?.uuid;
  const type = target?.type;
  useEffect(() => {
    setStatus('idle');
    setFailure(null);
    if (!open || uuid === undefined || type === undefined) {
      // Closed: the next opening starts on the spinner, not on the last label.
      setQr(open ? { state: 'failed' } : { state: 'generating' });
      setCopies(MIN_COPIES);
      setCopiesText(String(MIN_COPIES));
      return;
    }
    let current = true;
    setQr({ state: 'generating' });
    makeQrDataUrl(qrPayload(labelKind(type).letter, uuid)).then(
      (url) => current && setQr({ state: 'ready', url }),
      () => current && setQr({ state: 'failed' }),
    );
    return () => {
      current = false;
    };
  }, [open, uuid, type]);

  const label: LabelContent | null =
    target && qr.state === 'ready'
      ? { qrDataUrl: qr.url, name: target.name, code: displayCode(target.code), widthMm, heightMm, labelType: target.type }
      : null;

  const print = async () => {
    if (!label) return;
    setStatus('printing');
    setFailure(null);
    try {
      if (direct) {
        await printLabelSilent({ ...label, printerName, copies });
        setStatus('done');
        setTimeout(() => onOpenChange(false), CLOSE_AFTER_PRINT_MS);
      } else {
        await printLabelHtml(joinLabels(Array.from({ length: copies }, () => buildLabelHtml(label))));
        setStatus('idle');
      }
    } catch (error) {
      setStatus('error');
      setFailure({ text: direct ? t('printDialog.directFailed', { name: printerName }) : t('printDialog.pageFailed'), detail: errorMessage(error) });
    }
  };

  const onCopiesChange = (text: string) => {
    setCopiesText(text);
    setCopies(copiesFromInput(text));
  };

  return (
    <DialogFrame
      open={open}
      onOpenChange={onOpenChange}
      closeLabel={t('common.close')}
      title={
        <span className="flex items-center gap-3">
          <Printer aria-hidden className="size-7 shrink-0" />
          {target?.type === 'renter' ? t('printDialog.titleRenter') : t('printDialog.titleItem')}
        </span>
      }
      description={t('printDialog.description')}
    >
      <LabelPreview qr={qr} label={label} />

      <div className="flex flex-col gap-2">
        <label htmlFor="print-copies" className="text-base font-semibold">
          {t('printDialog.copies')}
        </label>
        <input
          id="print-copies"
          type="number"
          inputMode="numeric"
          min={MIN_COPIES}
          max={MAX_COPIES}
          step={1}
          value={copiesText}
          onChange={(e) => onCopiesChange(e.target.value)}
          // The field shows the count that will print once it is left.
          onBlur={() => setCopiesText(String(copies))}
          className="h-12 w-32 rounded-xl border border-slate-300 bg-white px-4 text-lg text-slate-900 focus:border-primary-500 focus:ring-4 focus:ring-primary-100 focus:outline-none dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100 dark:focus:ring-primary-900"
        />
      </div>

      {direct ? (
        <PrinterLine
          text={t('printDialog.printerInfo', { name: printerName, width: widthMm, height: heightMm })}
          printerName={printerName}
          check={printerCheck}
        />
      ) : (
        <p className="text-base text-slate-600 dark:text-slate-300">{t('printDialog.noPrinterHelp')}</p>
      )}

      {status === 'error' && failure && <PrintError failure={failure} detailLabel={(detail) => t('printDialog.failureDetail', { detail })} />}

      <PrintButton
        status={status}
        disabled={label === null}
        onClick={() => void print()}
        texts={{
          printing: t('printDialog.printing'),
          sent: t('printDialog.sent'),
          print: copies > 1 ? t('printDialog.printCopies', { count: copies }) : t('printDialog.print'),
        }}
      />
    </DialogFrame>
  );
}

function LabelPreview({ qr, label }: { qr: QrImage; label: LabelContent | null }) {
  const { t } = useTranslation();
  if (qr.state === 'generating') {
    return (
      <div className="grid h-[120px] place-items-center" data-testid="label-preview-generating">
        <LoaderCircle aria-hidden className="size-8 animate-spin text-slate-500" />
      </div>
    );
  }
  if (label === null) return <p className="text-base font-medium text-red-600 dark:text-red-400">{t('printDialog.qrError')}</p>;
  // The label is white paper in either theme, and a picture of the printout:
  // its pale print greys are the paper's, not text on the screen.
  return (
    <div
      role="img"
      aria-label={[label.name, label.code].filter(Boolean).join(' · ')}
      data-testid="label-preview"
      className="flex max-h-[160px] justify-center overflow-hidden rounded-lg border border-slate-200 bg-white p-2 dark:border-slate-600"
      dangerouslySetInnerHTML={{ __html: buildLabelHtml(label) }}
    />
  );
}
