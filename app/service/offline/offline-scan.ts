import { useAppStore } from '../../config/app-store';
import { isNetworkError } from '../errors';
import { scanCode, searchItems } from '../kiosk-api';
import { listRenterTags, searchRenters } from '../renters-api';
import type { RenterTag, RenterWithTagNames, ScanResult, SearchResult } from '../types';
import { localCatalogue, type CatalogueThing, type LocalCatalogue } from './local-catalogue';

// Scans, item searches and renter searches that fall back on the local catalogue when the
// service gives no reply. A refusal, or any other failure, is not an outage:
// it goes to the caller unchanged.

export type ScanResolution =
  | { source: 'service'; result: ScanResult }
  /** Resolved while the service could not be reached; null when the catalogue does not know the code. */
  | { source: 'catalogue'; thing: CatalogueThing | null };

/** Whether to look in the catalogue instead of reporting `error`. */
function isOutage(error: unknown, catalogue: LocalCatalogue): boolean {
  return isNetworkError(error) && catalogue.isAvailable();
}

/** Looks the catalogue up; when it cannot be read, the outage is reported as it was. */
async function fromCatalogue<T>(lookup: () => Promise<T>, outage: unknown): Promise<T> {
  try {
    return await lookup();
  } catch (error) {
    console.warn('[offline] could not read the local catalogue:', error);
    throw outage;
  }
}

/**
 * While the connection monitor finds the service unreachable, what the
 * catalogue knows is taken at once instead of waiting for a request that may
 * only time out; `none` otherwise, or when the catalogue cannot be read.
 */
async function whileUnreachable<T>(lookup: () => Promise<T>, none: T, catalogue: LocalCatalogue): Promise<T> {
  if (useAppStore.getState().isOnline || !catalogue.isAvailable()) return none;
  try {
    return await lookup();
  } catch (error) {
    console.warn('[offline] could not read the local catalogue:', error);
    return none;
  }
}

export async function resolveScan(code: string, catalogue: LocalCatalogue = localCatalogue): Promise<ScanResolution> {
  // A code the catalogue does not know still asks the service.
  const known = await whileUnreachable(() => catalogue.findCode(code), null, catalogue);
  if (known) return { source: 'catalogue', thing: known };
  try {
    return { source: 'service', result: await scanCode(code) };
  } catch (error) {
    if (!isOutage(error, catalogue)) throw error;
    return { source: 'catalogue', thing: await fromCatalogue(() => catalogue.findCode(code), error) };
  }
}

export type RenterSearchOutcome = { renters: RenterWithTagNames[]; offline: boolean };

/**
 * The renter search of the picker; without a reply, the catalogue's renters
 * with the same text and every selected tag.
 */
export async function searchRentersOrCatalogue(
  text: string,
  perPage: number,
  tagIds: readonly number[] = [],
  catalogue: LocalCatalogue = localCatalogue,
): Promise<RenterSearchOutcome> {
  try {
    return { renters: await searchRenters(text, perPage, tagIds), offline: false };
  } catch (error) {
    if (!isOutage(error, catalogue)) throw error;
    const renters = await fromCatalogue(async () => {
      const known = await catalogue.tags();
      const names = tagIds.map((id) => known.find((tag) => tag.id === id)?.name ?? `#${id}`);
      return catalogue.findRenters(text, names, perPage);
    }, error);
    return { renters, offline: true };
  }
}

/** The renter tags; without a reply, the ones the catalogue holds. */
export async function listRenterTagsOrCatalogue(catalogue: LocalCatalogue = localCatalogue): Promise<RenterTag[]> {
  try {
    return await listRenterTags();
  } catch (error) {
    if (!isOutage(error, catalogue)) throw error;
    return fromCatalogue(() => catalogue.tags(), error);
  }
}

/** A catalogue record in the shape of a search result; its stock is not known. */
export function catalogueSearchResult(thing: CatalogueThing): SearchResult {
  const result: SearchResult = {
    type: thing.kind === 'unit' ? 'variant' : 'item',
    id: thing.kind === 'unit' ? (thing.variantId ?? thing.itemId) : thing.itemId,
    item_id: thing.itemId,
    uuid: thing.uuid,
    name: thing.name,
    code: thing.code,
    is_consumable: thing.isConsumable,
    offline: true,
  };
  if (thing.serialNumber !== undefined) result.serial_number = thing.serialNumber;
  return result;
}

/** "*" is the service's "everything"; the catalogue's is the empty text. */
async function catalogueMatches(text: string, limit: number, catalogue: LocalCatalogue): Promise<SearchResult[]> {
  const things = await catalogue.findThings(text.trim() === '*' ? '' : text, limit);
  return things.map(catalogueSearchResult);
}

/**
 * The checkout's item search; without a reply, the catalogue's items and
 * units holding the text. While the monitor finds the service unreachable,
 * the catalogue answers first, as for scans; the service is still asked when
 * it knows nothing.
 */
export async function searchItemsOrCatalogue(text: string, limit: number, catalogue: LocalCatalogue = localCatalogue): Promise<SearchResult[]> {
  const known = await whileUnreachable(() => catalogueMatches(text, limit, catalogue), [], catalogue);
  if (known.length > 0) return known;
  try {
    return await searchItems(text, limit);
  } catch (error) {
    if (!isOutage(error, catalogue)) throw error;
    return fromCatalogue(() => catalogueMatches(text, limit, catalogue), error);
  }
}
