import { isNetworkError } from './errors';
import { localCatalogue, type LocalCatalogue } from './offline/local-catalogue';
import { searchRenters } from './renters-api';
import type { Renter } from './types';

// A badge names its renter by uuid. The renter is looked for where it costs
// least first: among the renters the screen already shows, in the local
// catalogue (which also answers through an outage), then by the service's
// renter search with the uuid as its text.

const SERVICE_SEARCH_PAGE = 10;

function sameUuid(a: string | undefined, b: string): boolean {
  return a !== undefined && a.toLowerCase() === b.toLowerCase();
}

async function fromCatalogue(uuid: string, catalogue: LocalCatalogue): Promise<Renter | null> {
  if (!catalogue.isAvailable()) return null;
  try {
    return await catalogue.findRenter(uuid);
  } catch (error) {
    console.warn('[offline] could not read the local catalogue:', error);
    return null;
  }
}

/**
 * The renter a badge's uuid names, in any letter case; null when neither
 * this kiosk nor the service knows it, or when the service cannot be reached.
 * A refusal of the service goes to the caller.
 */
export async function findBadgeRenter(uuid: string, shown: readonly Renter[], catalogue: LocalCatalogue = localCatalogue): Promise<Renter | null> {
  const onScreen = shown.find((renter) => sameUuid(renter.uuid, uuid));
  if (onScreen) return onScreen;
  const known = await fromCatalogue(uuid, catalogue);
  if (known) return known;
  try {
    const found = await searchRenters(uuid, SERVICE_SEARCH_PAGE);
    return found.find((renter) => sameUuid(renter.uuid, uuid)) ?? null;
  } catch (error) {
    if (isNetworkError(error)) return null;
    throw error;
  }
}
