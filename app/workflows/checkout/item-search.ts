import { searchItemsOrCatalogue } from '../../service/offline/offline-scan';
import type { SearchResult } from '../../service/types';
import { expandSynonyms } from './synonyms';

export const ITEM_SEARCH_LIMIT = 10;

/**
 * The checkout search: everything for an empty query, else every expanded
 * term at once, joined in term order, each (type, id) once, the first 10.
 * Without a reply from the service, the local catalogue answers.
 */
export async function searchWithSynonyms(query: string, synonymsText: string): Promise<SearchResult[]> {
  const terms = expandSynonyms(query, synonymsText);
  if (terms.length === 0) return searchItemsOrCatalogue('', ITEM_SEARCH_LIMIT);
  const lists = await Promise.all(terms.map((term) => searchItemsOrCatalogue(term, ITEM_SEARCH_LIMIT)));
  const seen = new Set<string>();
  const joined: SearchResult[] = [];
  for (const result of lists.flat()) {
    const key = `${result.type}:${result.id}`;
    if (seen.has(key)) continue;
    seen.add(key);
    joined.push(result);
  }
  return joined.slice(0, ITEM_SEARCH_LIMIT);
}
