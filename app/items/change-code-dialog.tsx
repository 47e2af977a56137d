import { Barcode } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { isRequestFailure } from '../service/errors';
import { isRecord } from '../lib/is-record';
import { updateItemCode, updateVariantCode } from '../service/items-api';
import type { Item, ItemVariant } from '../service/types';
import { DialogFrame } from '../ui/dialog-frame';
import { DialogTitle, Field, FormError, inputClass, RecordCard, SubmitButton } from './form-field';
import { useDialogSubmit } from './use-dialog-submit';

export type ChangeCodeTarget =
  | { kind: 'item'; itemId: number; name: string; currentCode?: string | null }
  | { kind: 'variant'; itemId: number; variantId: number; name: string; currentCode?: string | null };

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  target: ChangeCodeTarget | null | undefined;
  onUpdated: (record: Item | ItemVariant) => void;
}

/** The field takes the focus this long after opening, once the dialog has settled. */
export const FOCUS_DELAY_MS = 50;

/** The service's own text for a refused code: the first entry of `errors.code` of a 422 reply. */
function refusedCodeText(error: unknown): string | null | undefined {
  if (!isRequestFailure(error) || error.response?.status !== 422) return undefined;
  const body: unknown = error.response.data;
  const list = isRecord(body) && isRecord(body.errors) ? body.errors.code : undefined;
  return Array.isArray(list) && typeof list[0] === 'string' && list[0] !== '' ? list[0] : null;
}

/** Gives an item or a unit a new code, typed or scanned (a barcode already on the object). */
export function ChangeCodeDialog({ open, onOpenChange, target, onUpdated }: Props) {
  const { t } = useTranslation();
  const [newCode, setNewCode] = useState('');
  const { submitting, error, setError, run } = useDialogSubmit(() => onOpenChange(false));
  const codeField = useRef<HTMLInputElement>(null);

  const currentCode = target?.currentCode ?? '';
  // By content: an owner that rebuilds the same target must not wipe what was typed.
  const targetKey = target
    ? JSON.stringify([target.kind, target.itemId, target.kind === 'variant' ? target.variantId : null, currentCode])
    : null;
  useEffect(() => {
    if (!open || targetKey === null) return;
    setNewCode(currentCode);
    setError('');
    const timer = setTimeout(() => codeField.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open, targetKey, currentCode]);

  const trimmed = newCode.trim();

  const submit = async (event: FormEvent | KeyboardEvent) => {
    event.preventDefault();
    if (!target || submitting) return;
    if (trimmed === '') {
      setError(t('changeCodeDialog.codeRequired'));
      return;
    }
    if (trimmed === currentCode) {
      onOpenChange(false);
      return;
    }
    await run(
      async () => {
        const updated =
          target.kind === 'item'
            ? await updateItemCode(target.itemId, trimmed)
            : await updateVariantCode(target.itemId, target.variantId, trimmed);
        onUpdated(updated);
      },
      (failure) => {
        const refused = refusedCodeText(failure);
        return refused === undefined ? t('changeCodeDialog.genericError') : (refused ?? t('changeCodeDialog.conflictError'));
      },
    );
  };

  return (
    <DialogFrame
      open={open}
      onOpenChange={onOpenChange}
      closeLabel={t('common.close')}
      // The field takes the focus a moment later (FOCUS_DELAY_MS).
      onOpenAutoFocus={(event) => event.preventDefault()}
      title={<DialogTitle icon={<Barcode aria-hidden className="size-7 shrink-0" />} text={t('changeCodeDialog.title')} />}
      description={t('changeCodeDialog.description', 'Modifiez le code-barres ou le QR code de cet élément.')}
    >
      {target && (
        <form onSubmit={(e) => void submit(e)} className="flex flex-col gap-4">
          <RecordCard
            testId="change-code-target"
            heading={target.kind === 'item' ? t('changeCodeDialog.itemLabel') : t('changeCodeDialog.variantLabel')}
            name={target.name}
          >
            {currentCode && (
              <p className="text-base text-slate-600 dark:text-slate-300">
                {t('changeCodeDialog.currentCode')}: <span className="font-mono">{currentCode}</span>
              </p>
            )}
          </RecordCard>
          <Field label={t('changeCodeDialog.newCode')} htmlFor="change-code-new" help={t('changeCodeDialog.codeHelp')}>
            <input
              id="change-code-new"
              ref={codeField}
              value={newCode}
              onChange={(e) => setNewCode(e.target.value)}
              // A scanner's Enter submits even an empty field, which then asks for a code
              // (a form does not submit by Enter while its button is disabled).
              onKeyDown={(e) => e.key === 'Enter' && void submit(e)}
              placeholder={t('changeCodeDialog.codePlaceholder')}
              autoComplete="off"
              autoCorrect="off"
              autoCapitalize="off"
              spellCheck={false}
              className={`${inputClass} font-mono`}
            />
          </Field>
          {error && <FormError text={error} />}
          <div className="grid grid-cols-2 gap-3">
            <button
              type="button"
              onClick={() => onOpenChange(false)}
              disabled={submitting}
              className="h-14 rounded-xl border-2 border-slate-300 text-lg font-medium hover:bg-slate-50 disabled:opacity-50 dark:border-slate-600 dark:hover:bg-slate-800"
            >
              {t('common.cancel')}
            </button>
            <SubmitButton busy={submitting} disabled={trimmed === '' || submitting}>
              {t('changeCodeDialog.submit')}
            </SubmitButton>
          </div>
        </form>
      )}
    </DialogFrame>
  );
}
