import { useCallback, useEffect, useRef, useState } from 'react';
import { describeError } from '../../service/errors';
import { scanCode, searchItems } from '../../service/kiosk-api';
import { loadItemHolders } from '../../service/movements-api';
import { loadQueuedReturns, openAfterQueuedReturns } from '../../service/offline/queued-returns';
import { lineQuantity } from '../../service/return-booking';
import type { OpenRental, SearchResult } from '../../service/types';
import { toast } from '../../ui/toast';
import { playAddedChime, playErrorTone } from '../../scanner/feedback-tones';
import { holdersText } from './holders-texts';

export const HOLDERS_SEARCH_DELAY_MS = 250;
const TEXT_SEARCH_LIMIT = 12;
const UNIT_CODE_SEARCH_LIMIT = 5;

export type HeldItem = { id: number; name: string; code: string | null };

function itemResults(results: SearchResult[]): SearchResult[] {
  return results.filter((r) => r.type === 'item');
}

export function resultToHeldItem(result: SearchResult): HeldItem {
  return { id: result.item_id ?? result.id, name: result.name, code: result.code || null };
}

/** What a rental still holds of the item, over all its lines (units of one item are lines of their own). */
export function heldQuantity(rental: OpenRental, itemId: number): number {
  return rental.items.filter((line) => line.item_id === itemId).reduce((sum, line) => sum + lineQuantity(line), 0);
}

/**
 * The service filters by item; a backend that ignores the filter must not
 * make someone a holder of a tool that is not on their rental, nor a rental
 * that gave it all back, or that waits in the offline queue to do so.
 */
function rentalsHolding(rentals: OpenRental[], itemId: number): OpenRental[] {
  return rentals.filter((rental) => heldQuantity(rental, itemId) > 0);
}

/** Search mode and item mode of the who-holds-what screen. Changes nothing on the service. */
export function useHolders() {
  const [text, setText] = useState('');
  const [results, setResults] = useState<SearchResult[]>([]);
  const [searching, setSearching] = useState(false);
  const [searched, setSearched] = useState(false);
  const [selected, setSelected] = useState<HeldItem | null>(null);
  const [holders, setHolders] = useState<OpenRental[]>([]);
  const [loadingHolders, setLoadingHolders] = useState(false);

  // A later search or a selection makes the replies of earlier searches stale.
  const searchGeneration = useRef(0);
  const holdersGeneration = useRef(0);

  const fetchHolders = useCallback(async (item: HeldItem, keepOnFailure: boolean) => {
    const generation = ++holdersGeneration.current;
    setLoadingHolders(true);
    try {
      const queued = loadQueuedReturns();
      const rentals = rentalsHolding(openAfterQueuedReturns(await loadItemHolders(item.id), await queued), item.id);
      if (generation === holdersGeneration.current) setHolders(rentals);
    } catch (error) {
      if (generation !== holdersGeneration.current) return;
      toast.error(describeError(error));
      if (!keepOnFailure) setHolders([]);
    } finally {
      if (generation === holdersGeneration.current) setLoadingHolders(false);
    }
  }, []);

  const select = useCallback(
    (item: HeldItem) => {
      searchGeneration.current += 1;
      setSelected(item);
      setResults([]);
      setHolders([]);
      void fetchHolders(item, false);
    },
    [fetchHolders],
  );

  /** One item is selected at once; several become the results. */
  const offer = useCallback(
    (found: SearchResult[]) => {
      if (found.length === 1) select(resultToHeldItem(found[0]));
      else setResults(found);
    },
    [select],
  );

  const runTextSearch = useCallback(
    async (query: string) => {
      const generation = ++searchGeneration.current;
      setSearching(true);
      setSearched(true);
      try {
        const found = itemResults(await searchItems(query, TEXT_SEARCH_LIMIT));
        if (generation === searchGeneration.current) offer(found);
      } catch (error) {
        if (generation === searchGeneration.current) toast.error(describeError(error));
      } finally {
        if (generation === searchGeneration.current) setSearching(false);
      }
    },
    [offer],
  );

  useEffect(() => {
    if (selected) return;
    const query = text.trim();
    if (query === '') {
      searchGeneration.current += 1;
      setResults([]);
      setSearched(false);
      setSearching(false);
      return;
    }
    const timer = setTimeout(() => void runTextSearch(query), HOLDERS_SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text, selected, runTextSearch]);

  const handleScan = useCallback(
    async (code: string) => {
      setText(code);
      setSearching(true);
      try {
        const reply = await scanCode(code);
        if (reply.found && reply.item) {
          playAddedChime();
          select({ id: reply.item.id, name: reply.item.name, code: reply.item.code || null });
        } else if (reply.found && reply.variant) {
          playAddedChime();
          offer(itemResults(await searchItems(reply.variant.code || code, UNIT_CODE_SEARCH_LIMIT)));
        } else {
          playErrorTone();
          toast.error(holdersText('scanNotFound', { code }));
        }
      } catch (error) {
        playErrorTone();
        toast.error(describeError(error));
      } finally {
        setSearching(false);
      }
    },
    [select, offer],
  );

  const refresh = useCallback(() => {
    if (selected) void fetchHolders(selected, true);
  }, [selected, fetchHolders]);

  const changeItem = useCallback(() => {
    holdersGeneration.current += 1;
    setSelected(null);
    setHolders([]);
    setLoadingHolders(false);
    setText('');
    setSearched(false);
  }, []);

  return {
    text,
    setText,
    results,
    searching,
    searched,
    selected,
    holders,
    loadingHolders,
    select,
    handleScan,
    refresh,
    changeItem,
  };
}
