import { Layers, LoaderCircle, Package } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { createVariant } from '../service/items-api';
import { searchItems } from '../service/kiosk-api';
import type { ItemVariant, SearchResult } from '../service/types';
import { DialogFrame } from '../ui/dialog-frame';
import { DialogTitle, Field, FormError, inputClass, RecordCard, SubmitButton, TextField } from './form-field';
import { useDialogSubmit } from './use-dialog-submit';

export type VariantParent = { id: number; uuid: string; name: string; code: string };

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The checkout search text, trimmed. */
  defaultParentQuery: string;
  onCreated: (variant: ItemVariant, parent: VariantParent) => void;
}

export const PARENT_SEARCH_DELAY_MS = 300;
const MIN_SEARCH_LENGTH = 2;

/** Searches items to hang the unit on; any failure counts as nothing found. */
function searchParents(text: string): Promise<SearchResult[]> {
  return searchItems(text, 10).then(
    (results) => results.filter((result) => result.type === 'item'),
    () => [],
  );
}

/** Registers a serial-numbered unit of an existing item, in two steps: the parent, then the unit. */
export function CreateVariantDialog({ open, onOpenChange, defaultParentQuery, onCreated }: Props) {
  const { t } = useTranslation();
  const [parentQuery, setParentQuery] = useState(defaultParentQuery);
  const [results, setResults] = useState<SearchResult[]>([]);
  const [searching, setSearching] = useState(false);
  const [parent, setParent] = useState<VariantParent | null>(null);
  const [serialNumber, setSerialNumber] = useState('');
  const [code, setCode] = useState('');
  const [condition, setCondition] = useState('');
  const { submitting, error, setError, run } = useDialogSubmit(() => onOpenChange(false));
  const parentField = useRef<HTMLInputElement>(null);
  const serialField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setParentQuery(defaultParentQuery.trim());
    setResults([]);
    setParent(null);
    setSerialNumber('');
    setCode('');
    setCondition('');
    setError('');
    // defaultParentQuery is read at opening only, as the starting text.
  }, [open]);

  // The search follows the text 300 ms after its last change, while the parent step shows.
  useEffect(() => {
    if (!open || parent !== null) return;
    const text = parentQuery.trim();
    let current = true;
    // Searching from the first change on, so "nothing found" never shows for a text not yet searched.
    setSearching(text.length >= MIN_SEARCH_LENGTH);
    const timer = setTimeout(() => {
      if (text.length < MIN_SEARCH_LENGTH) {
        setResults([]);
        return;
      }
      void searchParents(text).then((found) => {
        if (!current) return;
        setResults(found);
        setSearching(false);
      });
    }, PARENT_SEARCH_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
      setSearching(false);
    };
  }, [open, parent, parentQuery]);

  useEffect(() => {
    if (parent !== null) serialField.current?.focus();
  }, [parent]);

  const choose = (result: SearchResult) => setParent({ id: result.id, uuid: result.uuid, name: result.name, code: result.code });

  const trimmedSerial = serialNumber.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (parent === null || trimmedSerial === '' || submitting) return;
    await run(
      async () => {
        const variant = await createVariant(parent.id, {
          serial_number: trimmedSerial,
          code: code.trim() || undefined,
          condition: condition.trim() || undefined,
        });
        onCreated(variant, parent);
      },
      () => t('createVariantDialog.createError'),
    );
  };

  const trimmedQuery = parentQuery.trim();
  const showNoResults = trimmedQuery.length >= MIN_SEARCH_LENGTH && results.length === 0 && !searching;

  return (
    <DialogFrame
      open={open}
      onOpenChange={onOpenChange}
      closeLabel={t('common.close')}
      onOpenAutoFocus={(event) => {
        event.preventDefault();
        parentField.current?.focus();
      }}
      title={<DialogTitle icon={<Layers aria-hidden className="size-7 shrink-0" />} text={t('createVariantDialog.title')} />}
      description={t('createVariantDialog.description', 'Ajoutez une variante à un article existant.')}
    >
      {parent === null ? (
        <Field label={t('createVariantDialog.parentLabel')} htmlFor="create-variant-parent" help={t('createVariantDialog.parentHelp')}>
          <div className="relative">
            <input
              id="create-variant-parent"
              ref={parentField}
              type="search"
              value={parentQuery}
              onChange={(e) => setParentQuery(e.target.value)}
              placeholder={t('createVariantDialog.parentPlaceholder')}
              autoComplete="off"
              className={`${inputClass} pr-11`}
            />
            {searching && (
              <LoaderCircle
                aria-hidden
                data-testid="parent-search-spinner"
                className="absolute top-1/2 right-3 size-5 -translate-y-1/2 animate-spin text-slate-500"
              />
            )}
          </div>
          {results.length > 0 && (
            <ul className="flex max-h-56 flex-col gap-1 overflow-y-auto">
              {results.map((result) => (
                <li key={result.id}>
                  <button
                    type="button"
                    onClick={() => choose(result)}
                    className="flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left hover:bg-slate-100 dark:hover:bg-slate-800"
                  >
                    <Package aria-hidden className="size-5 shrink-0 text-slate-500" />
                    <span className="min-w-0 flex-1 truncate text-base">{result.name}</span>
                    {result.code && <span className="shrink-0 text-sm text-slate-500 dark:text-slate-400">{result.code}</span>}
                  </button>
                </li>
              ))}
            </ul>
          )}
          {showNoResults && (
            <p className="text-base text-slate-500 dark:text-slate-400">
              {t('createVariantDialog.parentNoResults', { query: trimmedQuery })}
            </p>
          )}
        </Field>
      ) : (
        <form onSubmit={(e) => void submit(e)} className="flex flex-col gap-4">
          <button
            type="button"
            onClick={() => setParent(null)}
            className="self-start text-base font-medium text-primary-700 underline hover:text-primary-800 dark:text-primary-300"
          >
            {t('createVariantDialog.changeParent')}
          </button>
          <RecordCard testId="variant-parent" heading={t('createVariantDialog.parentSelected')} name={parent.name}>
            {parent.code && <p className="font-mono text-base text-slate-600 dark:text-slate-300">{parent.code}</p>}
          </RecordCard>
          <TextField
            id="create-variant-serial"
            inputRef={serialField}
            label={t('createVariantDialog.serialNumber')}
            value={serialNumber}
            onChange={setSerialNumber}
            placeholder={t('createVariantDialog.serialPlaceholder')}
          />
          <TextField
            id="create-variant-code"
            label={t('createVariantDialog.code')}
            help={t('createVariantDialog.codeHelp')}
            value={code}
            onChange={setCode}
            placeholder={t('createVariantDialog.codePlaceholder')}
          />
          <TextField
            id="create-variant-condition"
            label={t('createVariantDialog.condition')}
            value={condition}
            onChange={setCondition}
            placeholder={t('createVariantDialog.conditionPlaceholder')}
          />
          {error && <FormError text={error} />}
          <SubmitButton busy={submitting} disabled={trimmedSerial === '' || submitting}>
            {t('createVariantDialog.submit')}
          </SubmitButton>
        </form>
      )}
    </DialogFrame>
  );
}
