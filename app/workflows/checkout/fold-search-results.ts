import type { SearchResult } from '../../service/types';

const PARENT_SEPARATOR = ' — ';

/** "Perceuse — SN-12" → "Perceuse"; null when the name has no parent prefix. */
function parentName(unitName: string): string | null {
  const cut = unitName.indexOf(PARENT_SEPARATOR);
  return cut > 0 ? unitName.slice(0, cut) : null;
}

/**
 * Units and items in one column: an item whose units are listed is hidden,
 * its units stand for it.
 */
export function foldSearchResults(results: readonly SearchResult[]): SearchResult[] {
  const parents = new Set<string>();
  for (const result of results) {
    if (result.type !== 'variant') continue;
    const parent = parentName(result.name);
    if (parent !== null) parents.add(parent);
  }
  return results.filter((result) => result.type !== 'item' || !parents.has(result.name));
}
