import { useEffect, useRef, useState } from 'react';
import { listRenterTagsOrCatalogue, searchRentersOrCatalogue } from '../../service/offline/offline-scan';
import type { Renter, RenterTag } from '../../service/types';
import { normalizeForSearch } from '../../service/search-text';

export const RENTER_SEARCH_DELAY_MS = 300;
export const MIN_SEARCH_LENGTH = 2;
const TEXT_SEARCH_PAGE = 10;
const TAG_SEARCH_PAGE = 100;
const RECENT_PAGE = 8;

/**
 * The renters whose name and phone hold the typed text, accents and case
 * aside; the whole reply when none does (the service matched on another field).
 */
export function filterRentersLocally(renters: Renter[], typed: string): Renter[] {
  const needle = normalizeForSearch(typed);
  const kept = renters.filter((renter) => normalizeForSearch(`${renter.name} ${renter.phone ?? ''}`).includes(needle));
  return kept.length > 0 ? kept : renters;
}

export type RenterSearch = {
  text: string;
  setText: (text: string) => void;
  results: Renter[];
  searching: boolean;
  tags: RenterTag[];
  selectedTagIds: number[];
  toggleTag: (id: number) => void;
  recent: Renter[];
  /** The last search got no reply and was answered from the local catalogue. */
  offline: boolean;
  highlight: number;
  setHighlight: (index: number) => void;
  clearSearch: () => void;
};

/**
 * The picker's searches: the debounced text search, the tag search, the
 * recent renters (each time they become wanted) and the tag list. A reply whose cause has changed since is
 * dropped.
 */
export function useRenterSearch({ recentWanted }: { recentWanted: boolean }): RenterSearch {
  const [text, setText] = useState('');
  const [results, setResults] = useState<Renter[]>([]);
  const [searching, setSearching] = useState(false);
  const [tags, setTags] = useState<RenterTag[]>([]);
  const [selectedTagIds, setSelectedTagIds] = useState<number[]>([]);
  const [recent, setRecent] = useState<Renter[]>([]);
  const [highlight, setHighlight] = useState(-1);
  const [offline, setOffline] = useState(false);
  const textRef = useRef(text);
  textRef.current = text;

  useEffect(() => {
    let current = true;
    listRenterTagsOrCatalogue().then(
      (list) => current && setTags(list),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, []);

  useEffect(() => {
    if (!recentWanted) return;
    let current = true;
    searchRentersOrCatalogue('', RECENT_PAGE).then(
      ({ renters }) => current && setRecent(renters),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [recentWanted]);

  // A search's renters as the results once it answers, unless its cause has changed since.
  const showAnswer = (
    search: ReturnType<typeof searchRentersOrCatalogue>,
    isCurrent: () => boolean,
    keep: (renters: Renter[]) => Renter[] = (renters) => renters,
  ) =>
    search.then(
      ({ renters, offline: fromCatalogue }) => {
        if (!isCurrent()) return;
        setResults(keep(renters));
        setOffline(fromCatalogue);
        setHighlight(-1);
        setSearching(false);
      },
      () => {
        if (!isCurrent()) return;
        setResults([]);
        setSearching(false);
      },
    );

  const tagKey = selectedTagIds.join(',');

  useEffect(() => {
    if (text.trim().length < MIN_SEARCH_LENGTH) {
      // With a tag chosen, the tag search's results stay.
      if (selectedTagIds.length === 0) setResults([]);
      setSearching(false);
      return;
    }
    setSearching(true);
    let current = true;
    const timer = setTimeout(() => {
      showAnswer(searchRentersOrCatalogue(text, TEXT_SEARCH_PAGE, selectedTagIds), () => current, (renters) =>
        filterRentersLocally(renters, text),
      );
    }, RENTER_SEARCH_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
    // The tags are followed through tagKey: the same ids make no new search.
  }, [text, tagKey]);

  useEffect(() => {
    if (selectedTagIds.length === 0 || textRef.current.trim().length >= MIN_SEARCH_LENGTH) return;
    setSearching(true);
    let current = true;
    showAnswer(searchRentersOrCatalogue('', TAG_SEARCH_PAGE, selectedTagIds), () => current);
    return () => {
      current = false;
    };
    // Only a change of the tags starts a tag search, not typing.
  }, [tagKey]);

  const toggleTag = (id: number) =>
    setSelectedTagIds((ids) => (ids.includes(id) ? ids.filter((other) => other !== id) : [...ids, id]));

  const clearSearch = () => {
    setText('');
    setResults([]);
  };

  return { text, setText, results, searching, tags, selectedTagIds, toggleTag, recent, offline, highlight, setHighlight, clearSearch };
}
