import { LoaderCircle, Printer, RefreshCw, TriangleAlert } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Tooltip } from '../ui/tooltip';
import { EnabledToggle, Field, inputClass, SettingRow } from './form-controls';
import { DEFAULT_LABEL_HEIGHT_MM, DEFAULT_LABEL_WIDTH_MM, LABEL_SIZE_MAX_MM, LABEL_SIZE_MIN_MM } from './form-rules';
import { LabelSizeField } from './label-size-field';
import type { LabelSizeName, SetupForm } from './setup-form';
import { usePrinterDetection } from './use-printer-detection';

type PrinterFields = Pick<SetupForm, 'printEnabled' | 'printerName' | 'labelWidthMm' | 'labelHeightMm'>;

interface Props {
  value: PrinterFields;
  onChange: (patch: Partial<PrinterFields>) => void;
  /** The size field a save refused, if any. */
  invalidSize: LabelSizeName | null;
}

export const LABEL_SIZE_INPUT_IDS: Record<LabelSizeName, string> = {
  labelWidthMm: 'setup-label-width',
  labelHeightMm: 'setup-label-height',
};
const SIZE_ERROR_ID = 'setup-label-size-error';

export function PrinterSettings({ value, onChange, invalidSize }: Props) {
  const { t } = useTranslation();
  const detection = usePrinterDetection(value.printEnabled);
  // A configured queue that detection did not report stays selectable, so the
  // drop-down never shows a different printer from the one that will be used.
  const choices =
    value.printerName !== '' && !detection.printers.includes(value.printerName)
      ? [...detection.printers, value.printerName]
      : detection.printers;

  return (
    <div className="flex flex-col gap-4">
      <SettingRow label={t('setup.labelPrinting')} icon={<Printer aria-hidden className="size-5 text-slate-500" />}>
        <EnabledToggle
          label={t('setup.labelPrinting')}
          on={value.printEnabled}
          onChange={(printEnabled) => onChange({ printEnabled })}
        />
      </SettingRow>

      {value.printEnabled && (
        <div className="flex flex-col gap-4 rounded-xl border border-slate-200 p-4 dark:border-slate-700">
          <Field
            label={t('setup.labelPrinter')}
            htmlFor="setup-printer"
            help={value.printerName !== '' ? t('setup.printerDirect') : t('setup.printerDialog')}
          >
            <div className="flex gap-2">
              {detection.printers.length > 0 ? (
                <select
                  id="setup-printer"
                  value={value.printerName}
                  onChange={(e) => onChange({ printerName: e.target.value })}
                  className={inputClass}
                >
                  <option value="">{t('setup.noPrinter')}</option>
                  {choices.map((name) => (
                    <option key={name} value={name}>
                      {name}
                    </option>
                  ))}
                </select>
              ) : (
                <input
                  id="setup-printer"
                  type="text"
                  value={value.printerName}
                  onChange={(e) => onChange({ printerName: e.target.value })}
                  placeholder={t('setup.printerPlaceholder')}
                  autoComplete="off"
                  spellCheck={false}
                  className={inputClass}
                />
              )}
              <Tooltip label={t('setup.refreshPrinters')} align="end">
                <button
                  type="button"
                  onClick={detection.refresh}
                  disabled={detection.detecting}
                  aria-label={t('setup.refreshPrinters')}
                  className="grid size-12 shrink-0 place-items-center rounded-xl border border-slate-300 text-slate-700 hover:bg-slate-50 disabled:opacity-60 dark:border-slate-600 dark:text-slate-200 dark:hover:bg-slate-800"
                >
                  {detection.detecting ? (
                    <LoaderCircle aria-hidden className="size-6 animate-spin" data-testid="printer-spinner" />
                  ) : (
                    <RefreshCw aria-hidden className="size-6" />
                  )}
                </button>
              </Tooltip>
            </div>
            {detection.error !== null && (
              <p className="flex items-start gap-2 text-sm font-medium text-amber-700 dark:text-amber-400">
                <TriangleAlert aria-hidden className="mt-0.5 size-4 shrink-0" />
                {t('setup.printerDetectFailed', { error: detection.error })}
              </p>
            )}
          </Field>

          <Field label={t('setup.labelSize')} help={t('setup.labelSizeHelp')}>
            <div className="flex flex-wrap items-center gap-3">
              <LabelSizeField
                id={LABEL_SIZE_INPUT_IDS.labelWidthMm}
                label={t('setup.width')}
                value={value.labelWidthMm}
                fallback={DEFAULT_LABEL_WIDTH_MM}
                invalid={invalidSize === 'labelWidthMm'}
                errorId={SIZE_ERROR_ID}
                onChange={(labelWidthMm) => onChange({ labelWidthMm })}
              />
              <span aria-hidden className="text-xl text-slate-600 dark:text-slate-300">
                ×
              </span>
              <LabelSizeField
                id={LABEL_SIZE_INPUT_IDS.labelHeightMm}
                label={t('setup.height')}
                value={value.labelHeightMm}
                fallback={DEFAULT_LABEL_HEIGHT_MM}
                invalid={invalidSize === 'labelHeightMm'}
                errorId={SIZE_ERROR_ID}
                onChange={(labelHeightMm) => onChange({ labelHeightMm })}
              />
            </div>
            {invalidSize !== null && (
              <p id={SIZE_ERROR_ID} className="text-sm font-medium text-red-700 dark:text-red-300">
                {t('setup.labelSizeInvalid', { min: LABEL_SIZE_MIN_MM, max: LABEL_SIZE_MAX_MM })}
              </p>
            )}
          </Field>
        </div>
      )}
    </div>
  );
}
