import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { searchItems } from '../../service/kiosk-api';
import { queryKeys } from '../../service/query-client';
import type { SearchResult } from '../../service/types';
import { foldSearchResults } from '../checkout/fold-search-results';

export const TOOL_SEARCH_DELAY_MS = 250;
const TOOL_SEARCH_LIMIT = 10;
const MIN_QUERY_LENGTH = 2;

/** The trimmed text once it has rested for 250 ms; shorter than two characters means no query. */
function useSettledQuery(text: string): string {
  const [query, setQuery] = useState('');
  useEffect(() => {
    const trimmed = text.trim();
    const next = trimmed.length >= MIN_QUERY_LENGTH ? trimmed : '';
    const timer = setTimeout(() => setQuery(next), TOOL_SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text]);
  return query;
}

/** The bulk-return search: the previous results stay while a new search runs. */
export function useToolSearch(text: string): { results: SearchResult[]; isSearching: boolean } {
  const query = useSettledQuery(text);
  const search = useQuery({
    queryKey: queryKeys.kiosk.searchPlain(query),
    queryFn: () => searchItems(query, TOOL_SEARCH_LIMIT),
    enabled: query !== '',
    placeholderData: keepPreviousData,
  });
  const results = query === '' ? [] : (search.data ?? []);
  return { results: foldSearchResults(results), isSearching: query !== '' && search.isFetching };
}
