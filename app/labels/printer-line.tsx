import { TriangleAlert } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { PrinterCheck } from './use-printer-check';

interface Props {
  /** The line itself, e.g. the printer's name and the label size. */
  text: string;
  printerName: string;
  check: PrinterCheck;
}

/** The printer line of the print dialogs; red with the reason when the queue looks unusable. */
export function PrinterLine({ text, printerName, check }: Props) {
  const { t } = useTranslation();
  const problem =
    check.state === 'missing'
      ? t('printDialog.printerMissing', { name: printerName })
      : check.state === 'failed'
        ? t('printDialog.printerCheckFailed', { name: printerName, error: check.error })
        : null;
  if (problem === null) return <p className="text-base text-slate-600 dark:text-slate-300">{text}</p>;
  return (
    <div role="status" className="flex items-start gap-2 text-base font-medium text-red-700 dark:text-red-400">
      <TriangleAlert aria-hidden className="mt-1 size-5 shrink-0" />
      <div className="flex flex-col">
        <span>{text}</span>
        <span>{problem}</span>
      </div>
    </div>
  );
}
