import { SquarePlus } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { createItem, listItemTypes } from '../service/items-api';
import type { Item, ItemType } from '../service/types';
import { DialogFrame } from '../ui/dialog-frame';
import { DialogTitle, Field, FormError, inputClass, SubmitButton, TextField } from './form-field';
import { useDialogSubmit } from './use-dialog-submit';

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The checkout search text, trimmed. */
  defaultName: string;
  onCreated: (item: Item) => void;
}

export const MAX_QUANTITY = 9999;

/** Not a number, or below 1, counts as 1; the field's own validation refuses fractions and values above 9999. */
export function quantityFromInput(text: string): number {
  const typed = Number(text.trim() === '' ? NaN : text);
  return Number.isNaN(typed) || typed < 1 ? 1 : typed;
}

/** Registers a new item; creation is never queued offline. */
export function CreateItemDialog({ open, onOpenChange, defaultName, onCreated }: Props) {
  const { t } = useTranslation();
  const [name, setName] = useState(defaultName);
  const [code, setCode] = useState('');
  // The field keeps what is typed until it is left; the quantity follows every change.
  const [quantityText, setQuantityText] = useState('1');
  const [categoryId, setCategoryId] = useState('');
  const [consumable, setConsumable] = useState(false);
  const [itemTypes, setItemTypes] = useState<ItemType[]>([]);
  const [loadingTypes, setLoadingTypes] = useState(open);
  const { submitting, error, setError, run } = useDialogSubmit(() => onOpenChange(false));
  const nameField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setName(defaultName.trim());
    setCode('');
    setQuantityText('1');
    setCategoryId('');
    setConsumable(false);
    setError('');
    setLoadingTypes(true);
    let current = true;
    listItemTypes()
      .catch(() => [])
      .then((types) => {
        if (!current) return;
        setItemTypes([...types].sort((a, b) => a.name.localeCompare(b.name)));
        setLoadingTypes(false);
      });
    return () => {
      current = false;
    };
    // defaultName is read at opening only: typing on in the checkout must not reset the form.
  }, [open]);

  const trimmedName = name.trim();
  const quantity = quantityFromInput(quantityText);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    // Fractions and quantities above 9999 stay in the form, as its fields say.
    if (!(event.currentTarget as HTMLFormElement).reportValidity()) return;
    if (trimmedName === '' || submitting) return;
    await run(
      async () => {
        const item = await createItem({
          name: trimmedName,
          code: code.trim() || undefined,
          quantity,
          category_id: categoryId === '' ? undefined : Number(categoryId),
          is_consumable: consumable,
        });
        onCreated(item);
      },
      () => t('createItemDialog.createError'),
    );
  };

  return (
    <DialogFrame
      open={open}
      onOpenChange={onOpenChange}
      closeLabel={t('common.close')}
      onOpenAutoFocus={(event) => {
        event.preventDefault();
        nameField.current?.focus();
      }}
      title={<DialogTitle icon={<SquarePlus aria-hidden className="size-7 shrink-0" />} text={t('createItemDialog.title')} />}
      description={t('createItemDialog.description', 'Créez un nouvel article dans l’inventaire.')}
    >
      <form onSubmit={(e) => void submit(e)} className="flex flex-col gap-4">
        <TextField
          id="create-item-name"
          inputRef={nameField}
          label={t('createItemDialog.name')}
          value={name}
          onChange={setName}
          placeholder={t('createItemDialog.namePlaceholder')}
        />
        <TextField
          id="create-item-code"
          label={t('createItemDialog.code')}
          help={t('createItemDialog.codeHelp')}
          value={code}
          onChange={setCode}
          placeholder={t('createItemDialog.codePlaceholder')}
        />
        <Field label={t('createItemDialog.quantity')} htmlFor="create-item-quantity">
          <input
            id="create-item-quantity"
            type="number"
            min={1}
            max={MAX_QUANTITY}
            step={1}
            value={quantityText}
            onChange={(e) => setQuantityText(e.target.value)}
            onBlur={() => setQuantityText(String(quantity))}
            className={`${inputClass} max-w-40`}
          />
        </Field>
        <Field label={t('createItemDialog.category')} htmlFor="create-item-category">
          <select
            id="create-item-category"
            value={categoryId}
            onChange={(e) => setCategoryId(e.target.value)}
            disabled={loadingTypes}
            className={inputClass}
          >
            <option value="">{loadingTypes ? t('createItemDialog.categoryLoading') : t('createItemDialog.categoryNone')}</option>
            {itemTypes.map((type) => (
              <option key={type.id} value={String(type.id)}>
                {type.name}
              </option>
            ))}
          </select>
        </Field>
        <label className="flex items-center gap-3 text-base">
          <input
            type="checkbox"
            checked={consumable}
            onChange={(e) => setConsumable(e.target.checked)}
            className="size-6 accent-primary-600"
          />
          {t('createItemDialog.consumable')}
        </label>
        {error && <FormError text={error} />}
        <SubmitButton busy={submitting} disabled={trimmedName === '' || submitting}>
          {t('createItemDialog.submit')}
        </SubmitButton>
      </form>
    </DialogFrame>
  );
}
