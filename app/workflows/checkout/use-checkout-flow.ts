import { keepPreviousData, useMutation, useQuery, useQueryClient, type UseMutationResult } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../config/settings-store';
import { describeError, isNetworkError } from '../../service/errors';
import { QUERY_STALE_TIME_MS, queryKeys, refreshStockViews } from '../../service/query-client';
import type { BasketCandidate, MovementKind, Renter, SearchResult } from '../../service/types';
import { toast } from '../../ui/toast';
import { addActivity } from '../rentals/activity-store';
import { activityLabel, forRenter } from '../rentals/posting-texts';
import {
  ADD_DEDUP_MS,
  addToBasket,
  basketDetail,
  candidateIdentity,
  lineKey,
  removeLine,
  setLineQuantity,
  type BasketLine,
} from './basket';
import { planCheckout, postPlan, queuedIds, queuePlan, settledLines, type CheckoutPlan } from './checkout-posting';
import { searchWithSynonyms } from './item-search';

export const ITEM_SEARCH_DELAY_MS = 250;

/** What the success overlay says, by the kind of the posted basket. */
const SUCCESS_TEXT: Record<MovementKind, { success: string; offline: string }> = {
  rental: { success: 'checkoutFlow.success', offline: 'checkoutFlow.offlineSuccess' },
  sale: { success: 'checkoutFlow.saleSuccess', offline: 'checkoutFlow.saleOfflineSuccess' },
  consumption: { success: 'checkoutFlow.consumptionSuccess', offline: 'checkoutFlow.consumptionOfflineSuccess' },
};

export type CheckoutFlowOptions = {
  kind?: MovementKind;
  renter?: Pick<Renter, 'id' | 'name'> | null;
  /** A posting went through (or was queued): message and sub-message. */
  onSuccess: (message: string, subMessage: string) => void;
  /** A basket brought back from before a reload. */
  initialCart?: BasketLine[];
};

export interface CheckoutFlow {
  cart: BasketLine[];
  scanSearch: string;
  setScanSearch: Dispatch<SetStateAction<string>>;
  searchResults: SearchResult[];
  isSearching: boolean;
  addToCart: (candidate: BasketCandidate) => void;
  handleUpdateQuantity: (itemId: number, quantity: number, variantId?: number | null) => void;
  handleRemoveItem: (itemId: number, variantId?: number | null) => void;
  canCheckout: boolean;
  rentalMutation: UseMutationResult<void, Error, void>;
  reset: () => void;
}

function useDebounced(value: string, delayMs: number): string {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delayMs);
    return () => clearTimeout(timer);
  }, [value, delayMs]);
  return settled;
}

/** The basket, the item search and the posting of a checkout. */
export function useCheckoutFlow({ kind = 'rental', renter = null, onSuccess, initialCart = [] }: CheckoutFlowOptions): CheckoutFlow {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const [cart, setCart] = useState<BasketLine[]>(initialCart);
  const [scanSearch, setScanSearch] = useState('');
  const lastAdded = useRef(new Map<string, number>());
  const plan = useRef<CheckoutPlan | null>(null);
  const synonyms = useSettingsStore((s) => s.searchSynonyms);

  const query = useDebounced(scanSearch.trim(), ITEM_SEARCH_DELAY_MS);
  const search = useQuery({
    queryKey: queryKeys.kiosk.search(query, synonyms),
    queryFn: () => searchWithSynonyms(query, synonyms),
    // The previous results stay shown while the next search runs.
    placeholderData: keepPreviousData,
    // Results of the local catalogue stand in for an outage: asked again at the next chance.
    staleTime: (cached) => (cached.state.data?.some((result) => result.offline) ? 0 : QUERY_STALE_TIME_MS),
  });

  const addToCart = useCallback((candidate: BasketCandidate) => {
    const { itemId, variantId } = candidateIdentity(candidate);
    const key = lineKey(itemId, variantId);
    const now = Date.now();
    const last = lastAdded.current.get(key);
    // One scan delivered twice, or a double click.
    if (last !== undefined && now - last < ADD_DEDUP_MS) return;
    lastAdded.current.set(key, now);
    setCart((current) => addToBasket(current, candidate));
  }, []);

  const handleUpdateQuantity = useCallback((itemId: number, quantity: number, variantId?: number | null) => {
    setCart((current) => setLineQuantity(current, itemId, quantity, variantId));
  }, []);

  const handleRemoveItem = useCallback((itemId: number, variantId?: number | null) => {
    setCart((current) => removeLine(current, itemId, variantId));
  }, []);

  const reset = useCallback(() => {
    setCart([]);
    setScanSearch('');
  }, []);

  /**
   * What of a failed posting the service has, or will have from the queue,
   * goes into the activity (queued movements marked as waiting), and every
   * count of stock is asked again.
   */
  const recordSettled = (posting: CheckoutPlan) => {
    const settled = settledLines(posting);
    if (settled.length === 0) return;
    addActivity('checkout', activityLabel(posting.kind, posting.renterName), basketDetail(settled), queuedIds(posting));
    void refreshStockViews(queryClient);
  };

  /** Lines whose movement went through leave the basket, so another try cannot post them twice. */
  const dropSettledLines = (posting: CheckoutPlan) => {
    const settled = new Set(settledLines(posting).map((line) => lineKey(line.item_id, line.item_variant_id)));
    if (settled.size > 0) setCart((current) => current.filter((line) => !settled.has(lineKey(line.item_id, line.item_variant_id))));
  };

  const rentalMutation = useMutation<void, Error, void>({
    onMutate: () => {
      plan.current = null;
      const { initialRentalStatus, autoSplitConsumptionFromRental } = useSettingsStore.getState();
      plan.current = planCheckout({ kind, renter, cart, status: initialRentalStatus, splitConsumables: autoSplitConsumptionFromRental });
    },
    // Retried once after 1 s by the query cache; accepted movements are skipped then.
    mutationFn: () => (plan.current ? postPlan(plan.current) : Promise.reject(new Error('No checkout planned'))),
    onSuccess: () => {
      const { kind: posted, renterName, basket } = plan.current ?? { kind, renterName: '', basket: [] };
      onSuccess(t(SUCCESS_TEXT[posted].success), forRenter(renterName));
      void refreshStockViews(queryClient);
      addActivity('checkout', activityLabel(posted, renterName), basketDetail(basket));
    },
    onError: async (error) => {
      const posting = plan.current;
      if (!posting) {
        toast.error(describeError(error));
        return;
      }
      if (!isNetworkError(error)) {
        toast.error(describeError(error, t('errors.defaultError')));
        recordSettled(posting);
        dropSettledLines(posting);
        return;
      }
      const queued = await queuePlan(posting);
      recordSettled(posting);
      if (queued) {
        onSuccess(t(SUCCESS_TEXT[posting.kind].offline), forRenter(posting.renterName));
        return;
      }
      dropSettledLines(posting);
    },
  });

  return {
    cart,
    scanSearch,
    setScanSearch,
    searchResults: search.isError ? [] : (search.data ?? []),
    isSearching: search.isFetching || query !== scanSearch.trim(),
    addToCart,
    handleUpdateQuantity,
    handleRemoveItem,
    canCheckout: cart.length > 0 && (kind !== 'rental' || renter !== null),
    rentalMutation,
    reset,
  };
}
