import { useQueryClient } from '@tanstack/react-query';
import { Barcode, Layers, LoaderCircle, PackagePlus, Printer, Search, Trash2 } from 'lucide-react';
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../config/settings-store';
import { searchResultToBasketCandidate } from '../../service/mappings';
import { queryKeys } from '../../service/query-client';
import type { Item, ItemVariant, LabelTarget, MovementKind, SearchResult } from '../../service/types';
import { OfflineMark } from '../../ui/offline-mark';
import { QuantityStepper } from '../../ui/quantity-stepper';
import type { BasketLine } from './basket';
import { foldSearchResults } from './fold-search-results';
import type { CheckoutFlow } from './use-checkout-flow';
import { useItemScanField } from './use-item-scan-field';

export type ChangeCodeTarget = {
  kind: 'item' | 'variant';
  itemId: number;
  variantId?: number;
  name: string;
  currentCode: string;
};

/** The parent item a new unit was created under. */
export type VariantParent = { id: number; uuid: string; name: string; code: string };

export type CreateItemRequest = { defaultName: string; onCreated: (item: Item) => void };
export type CreateVariantRequest = { defaultParentQuery: string; onCreated: (variant: ItemVariant, parent: VariantParent) => void };
export type ChangeCodeRequest = { target: ChangeCodeTarget; onUpdated: () => void };

export type CheckoutPaneProps = {
  flow: CheckoutFlow;
  kind: MovementKind;
  hasRenter: boolean;
  /** The screen opens the dialogs; the pane says what to do with their result. */
  onBatchPrint: () => void;
  onPrint: (target: LabelTarget) => void;
  onCreateItem: (request: CreateItemRequest) => void;
  onCreateVariant: (request: CreateVariantRequest) => void;
  onChangeCode: (request: ChangeCodeRequest) => void;
  /** A scan typed into the search field, handled as the screen handles scans; resolves to whether it named something. */
  onScanBurst?: (code: string) => Promise<boolean>;
};

const toolButton =
  'flex items-center gap-2 rounded-xl border-2 border-slate-300 bg-white px-3 py-2 text-sm font-medium text-slate-800 hover:bg-slate-50 dark:border-slate-600 dark:bg-slate-900 dark:text-slate-100 dark:hover:bg-slate-800';
const iconButton =
  'flex size-10 shrink-0 items-center justify-center rounded-lg border border-slate-300 bg-white text-slate-700 hover:bg-slate-50 dark:border-slate-600 dark:bg-slate-900 dark:text-slate-200';

export function ConsumableBadge({ consumable }: { consumable: boolean }) {
  const { t } = useTranslation();
  return consumable ? (
    <span title={t('checkout.badgeConsumableHint')} className="rounded-full bg-purple-100 px-2 py-0.5 text-xs font-semibold text-purple-800 dark:bg-purple-900/40 dark:text-purple-200">
      {t('checkout.badgeConsumable')}
    </span>
  ) : (
    <span title={t('checkout.badgeRentalHint')} className="rounded-full bg-green-100 px-2 py-0.5 text-xs font-semibold text-green-800 dark:bg-green-900/40 dark:text-green-200">
      {t('checkout.badgeRental')}
    </span>
  );
}

function changeCodeTarget(result: SearchResult): ChangeCodeTarget | null {
  if (result.type === 'item') return { kind: 'item', itemId: result.id, name: result.name, currentCode: result.code ?? '' };
  // A unit is changed through its item; without one there is nothing to open.
  if (!result.item_id) return null;
  return { kind: 'variant', itemId: result.item_id, variantId: result.id, name: result.name, currentCode: result.code ?? '' };
}

function Availability({ result }: { result: SearchResult }) {
  const { t } = useTranslation();
  if (result.offline) return <OfflineMark label={t('checkout.offlineMark')} hint={t('checkout.offlineResultHint')} />;
  if (result.type === 'variant') {
    return result.is_available ? (
      <span className="text-sm text-green-700 dark:text-green-300">{t('checkout.availableUnit')}</span>
    ) : (
      <span className="text-sm font-semibold text-amber-600">{t('checkout.unavailableUnit')}</span>
    );
  }
  return <span className="text-sm text-slate-600 dark:text-slate-400">{t('checkout.available', { count: result.available_quantity ?? 0 })}</span>;
}

type ResultCardProps = {
  result: SearchResult;
  printing: boolean;
  onAdd: () => void;
  onPrint: () => void;
  onChangeCode: (() => void) | null;
};

function ResultCard({ result, printing, onAdd, onPrint, onChangeCode }: ResultCardProps) {
  const { t } = useTranslation();
  return (
    <li className="flex items-center gap-2 rounded-xl border-2 border-slate-200 bg-white p-2 dark:border-slate-700 dark:bg-slate-900">
      <button
        type="button"
        onClick={onAdd}
        className="flex min-w-0 flex-1 flex-col gap-1 rounded-lg px-2 py-1 text-left hover:bg-slate-50 dark:hover:bg-slate-800"
      >
        {/* A name that holds the visible text too, so a voice command naming what is shown finds the button. */}
        <span className="sr-only">{t('checkout.addToCart', 'Add {{name}} to cart', { name: result.name })}</span>
        <span className="flex flex-wrap items-center gap-2">
          <span className="font-semibold text-slate-900 dark:text-slate-100">{result.name}</span>
          <ConsumableBadge consumable={result.type === 'item' && Boolean(result.is_consumable)} />
        </span>
        <span className="flex flex-wrap items-center gap-3 text-sm text-slate-600 dark:text-slate-400">
          {result.code ? <span className="font-mono">{result.code}</span> : null}
          {result.serial_number ? <span>SN: {result.serial_number}</span> : null}
          <Availability result={result} />
        </span>
      </button>
      {onChangeCode ? (
        <button type="button" onClick={onChangeCode} title={t('changeCodeDialog.title')} aria-label={t('changeCodeDialog.title')} className={iconButton}>
          <Barcode aria-hidden className="size-5" />
        </button>
      ) : null}
      {printing ? (
        <button type="button" onClick={onPrint} title={t('checkout.printLabel')} aria-label={t('checkout.printLabel')} className={iconButton}>
          <Printer aria-hidden className="size-5" />
        </button>
      ) : null}
    </li>
  );
}

function BasketRow({ line, flow }: { line: BasketLine; flow: CheckoutFlow }) {
  const { t } = useTranslation();
  const isUnit = line.item_variant_id !== null;
  return (
    <li className="flex flex-col gap-2 rounded-xl border-2 border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900">
      <div className="flex items-start justify-between gap-2">
        <div className="flex min-w-0 flex-col gap-1">
          <span className="flex flex-wrap items-center gap-2">
            <span className="font-semibold text-slate-900 dark:text-slate-100">{line.name}</span>
            <ConsumableBadge consumable={line.is_consumable} />
            {line.offline ? <OfflineMark label={t('checkout.offlineMark')} hint={t('checkout.offlineMarkHint')} /> : null}
          </span>
          {line.serial_number ? <span className="text-sm text-slate-600 dark:text-slate-400">SN: {line.serial_number}</span> : null}
          {!line.offline && line.quantity > line.available_quantity ? (
            <span role="status" className="text-sm font-semibold text-amber-600">
              {t('checkout.insufficientStock', { count: line.available_quantity })}
            </span>
          ) : null}
        </div>
        <button
          type="button"
          onClick={() => flow.handleRemoveItem(line.item_id, line.item_variant_id)}
          aria-label={t('checkout.removeFromCart', { name: line.name })}
          className={iconButton}
        >
          <Trash2 aria-hidden className="size-5" />
        </button>
      </div>
      <QuantityStepper
        value={line.quantity}
        min={1}
        max={isUnit ? 1 : undefined}
        disabled={isUnit}
        onChange={(quantity) => flow.handleUpdateQuantity(line.item_id, quantity, line.item_variant_id)}
        label={t('checkout.quantityFor', 'Quantity for {{name}}', { name: line.name })}
      />
    </li>
  );
}

/** Search, results and basket of a checkout, with its confirm button. */
export function CheckoutPane({ flow, kind, hasRenter, onBatchPrint, onPrint, onCreateItem, onCreateVariant, onChangeCode, onScanBurst }: CheckoutPaneProps) {
  const { t } = useTranslation();
  const onSearchKeyDown = useItemScanField(flow.setScanSearch, onScanBurst);
  const queryClient = useQueryClient();
  const searchId = useId();
  const printing = useSettingsStore((s) => s.printEnabled);
  const splitOn = useSettingsStore((s) => s.autoSplitConsumptionFromRental);
  const trimmed = flow.scanSearch.trim();
  const results = foldSearchResults(flow.searchResults);
  const { cart } = flow;
  const consumableCount = cart.filter((line) => line.is_consumable).length;
  const rentalCount = cart.length - consumableCount;
  const totalQuantity = cart.reduce((sum, line) => sum + line.quantity, 0);
  const posting = flow.rentalMutation.isPending;

  const addCreatedItem = (item: Item) => {
    flow.addToCart({
      id: item.id,
      item_id: item.id,
      name: item.name,
      code: item.code ?? '',
      available_quantity: item.available_quantity ?? 0,
      is_consumable: Boolean(item.is_consumable),
    });
    flow.setScanSearch('');
  };

  const addCreatedVariant = (variant: ItemVariant, parent: VariantParent) => {
    const candidate = {
      id: variant.id,
      item_id: parent.id,
      item_variant_id: variant.id,
      name: variant.serial_number ? `${parent.name} · ${variant.serial_number}` : parent.name,
      code: variant.code ?? '',
      available_quantity: variant.is_available ? 1 : 0,
      is_consumable: false,
      ...(variant.serial_number ? { serial_number: variant.serial_number } : {}),
    };
    flow.addToCart(candidate);
    flow.setScanSearch('');
  };

  const searchAgain = () => {
    void queryClient.invalidateQueries({ queryKey: queryKeys.kiosk.searchAll() });
  };

  return (
    // Results and basket side by side only when the pane itself is wide: in
    // the session view it has half the work area.
    <div className="@container flex h-full min-h-0 flex-col gap-4">
      <section className="flex flex-col gap-2">
        <label htmlFor={searchId} className="text-sm font-semibold text-slate-700 dark:text-slate-300">
          {t('checkout.searchLabel')}
        </label>
        <div className="flex flex-wrap items-center gap-2">
          <div className="relative min-w-64 flex-1">
            <Search aria-hidden className="pointer-events-none absolute left-3 top-1/2 size-5 -translate-y-1/2 text-slate-400" />
            <input
              id={searchId}
              type="text"
              value={flow.scanSearch}
              onChange={(e) => flow.setScanSearch(e.target.value)}
              onKeyDown={onSearchKeyDown}
              placeholder={t('checkout.searchPlaceholder')}
              className="h-12 w-full rounded-xl border-2 border-slate-300 bg-white pl-10 pr-10 text-lg text-slate-900 focus:border-primary-500 focus:outline-none dark:border-slate-600 dark:bg-slate-950 dark:text-slate-100"
            />
            {flow.isSearching ? (
              <LoaderCircle aria-hidden data-testid="search-spinner" className="absolute right-3 top-1/2 size-5 -translate-y-1/2 animate-spin text-slate-500" />
            ) : null}
          </div>
          {printing ? (
            <button type="button" onClick={onBatchPrint} title={t('checkout.batchPrint')} className={toolButton}>
              <Layers aria-hidden className="size-5" />
              {t('checkout.batch')}
            </button>
          ) : null}
          <button
            type="button"
            onClick={() => onCreateItem({ defaultName: trimmed, onCreated: addCreatedItem })}
            title={t('checkout.createItem')}
            className={toolButton}
          >
            <PackagePlus aria-hidden className="size-5" />
            {t('checkout.createItem')}
          </button>
          <button
            type="button"
            onClick={() => onCreateVariant({ defaultParentQuery: trimmed, onCreated: addCreatedVariant })}
            title={t('checkout.createVariant')}
            className={toolButton}
          >
            <Barcode aria-hidden className="size-5" />
            {t('checkout.createVariant')}
          </button>
        </div>
        <p className="text-sm text-slate-600 dark:text-slate-300">{t('checkout.searchHint')}</p>
        {!flow.isSearching && trimmed.length >= 2 && results.length === 0 ? (
          <p className="font-medium text-slate-700 dark:text-slate-300">{t('checkout.noItemsFound', { query: trimmed })}</p>
        ) : null}
      </section>

      <div className="grid min-h-0 flex-1 grid-cols-1 gap-4 @3xl:grid-cols-2">
        <section className="flex min-h-0 flex-col gap-2 overflow-y-auto">
          {results.length > 0 ? (
            <>
              <h3 className="text-sm font-semibold uppercase tracking-wide text-slate-600 dark:text-slate-300">{t('checkout.searchResultsHeading')}</h3>
              <ul className="flex flex-col gap-2">
                {results.map((result) => {
                  const target = changeCodeTarget(result);
                  return (
                    <ResultCard
                      key={`${result.type}:${result.id}`}
                      result={result}
                      printing={printing}
                      onAdd={() => flow.addToCart(searchResultToBasketCandidate(result))}
                      onPrint={() => onPrint({ uuid: result.uuid, name: result.name, code: result.code ?? '', type: result.type })}
                      onChangeCode={target ? () => onChangeCode({ target, onUpdated: searchAgain }) : null}
                    />
                  );
                })}
              </ul>
            </>
          ) : (
            <p className="py-6 text-center text-slate-600 dark:text-slate-300">{hasRenter ? t('checkout.scanToAdd') : t('checkout.selectVolunteerFirst')}</p>
          )}
        </section>

        {/* Side by side, the basket is laid out apart from the pane (size and
            layout contained): the kiosk paints in software, and a line added
            then repaints the basket alone instead of the pane below it. */}
        <section className="relative flex min-h-0 flex-col">
          <div className="flex min-h-0 flex-1 flex-col gap-2 @3xl:absolute @3xl:inset-0 @3xl:[contain:size_layout]">
            <h3 className="flex items-center gap-2 text-sm font-semibold uppercase tracking-wide text-slate-600 dark:text-slate-300">
              {t('checkout.cartHeading', { count: cart.length })}
              {cart.length > 0 ? <span className="rounded-full bg-slate-200 px-2 text-slate-800 dark:bg-slate-700 dark:text-slate-100">Σ {totalQuantity}</span> : null}
            </h3>
            {cart.length === 0 ? (
              <p className="py-6 text-center text-slate-600 dark:text-slate-300">{t('checkout.emptyCartHint')}</p>
            ) : (
              <ul className="flex min-h-0 flex-col gap-2 overflow-y-auto">
                {cart.map((line) => (
                  <BasketRow key={`${line.item_id}:${line.item_variant_id ?? ''}`} line={line} flow={flow} />
                ))}
              </ul>
            )}
            <div className="mt-auto flex flex-col gap-2 pt-2">
              {kind === 'rental' && splitOn && rentalCount > 0 && consumableCount > 0 ? (
                <p className="rounded-lg bg-purple-50 p-2 text-sm text-purple-900 dark:bg-purple-900/30 dark:text-purple-100">
                  {t('checkout.mixedCartHint', { rentalCount, consumableCount })}
                </p>
              ) : null}
              <button
                type="button"
                disabled={!flow.canCheckout || posting}
                onClick={() => flow.rentalMutation.mutate()}
                className="flex h-14 items-center justify-center gap-2 rounded-xl bg-green-700 text-lg font-bold text-white hover:bg-green-800 disabled:opacity-50"
              >
                {posting ? <LoaderCircle aria-hidden className="size-6 animate-spin" /> : null}
                {t('checkout.validateCheckout')}
              </button>
            </div>
          </div>
        </section>
      </div>
    </div>
  );
}
