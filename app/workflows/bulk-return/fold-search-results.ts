import type { SearchResult } from '../../service/types';

const UNIT_NAME_SEPARATOR = ' — ';

function unitItemName(result: SearchResult): string | null {
  const cut = result.name.indexOf(UNIT_NAME_SEPARATOR);
  return cut > 0 ? result.name.slice(0, cut) : null;
}

/** An item is listed through its units when a unit's name, cut before " — ", is the item's name. */
export function foldUnitsIntoItems(results: SearchResult[]): SearchResult[] {
  const itemsShownAsUnits = new Set(results.filter((r) => r.type === 'variant').map(unitItemName));
  return results.filter((r) => r.type !== 'item' || !itemsShownAsUnits.has(r.name));
}
