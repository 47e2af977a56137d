import { getApiClient } from './api-client';
import { replyList, replyRecord } from './errors';
import { localCatalogue } from './offline/local-catalogue';
import type { QueryList } from './query-string';
import type { Renter, RenterTag, RenterWithTagNames } from './types';

function tagNames(tags: unknown): string[] {
  if (!Array.isArray(tags)) return [];
  const names: string[] = [];
  for (const tag of tags) {
    if (typeof tag === 'string') names.push(tag);
    else if (typeof tag === 'object' && tag !== null && 'name' in tag && typeof tag.name === 'string') names.push(tag.name);
  }
  return names;
}

/**
 * GET /renters. The parameters go as an ordered list so that `tag_ids[]`
 * repeats in the order given; `search` is sent even when empty.
 */
export async function searchRenters(text: string, perPage = 10, tagIds: readonly number[] = []): Promise<RenterWithTagNames[]> {
  const params: QueryList = [['search', text], ['per_page', perPage], ...tagIds.map((id) => ['tag_ids[]', id] as const)];
  const reply = await getApiClient().get('/renters', { params });
  const renters = replyList<Renter>(reply.data, perPage).map((renter) => ({ ...renter, tags: tagNames(renter.tags) }));
  localCatalogue.rememberRenters(renters);
  return renters;
}

/** The kiosk asks for no page size; a depot has a few dozen tags. */
export const RENTER_TAGS_LIMIT = 200;

export async function listRenterTags(): Promise<RenterTag[]> {
  const reply = await getApiClient().get('/kiosk/renter-tags');
  const tags = replyList<RenterTag>(reply.data, RENTER_TAGS_LIMIT);
  localCatalogue.rememberTags(tags);
  return tags;
}

export async function createRenter(name: string): Promise<Renter> {
  const reply = await getApiClient().post('/renters', { name });
  const renter = replyRecord<Renter>(reply.data);
  localCatalogue.rememberRenters([renter]);
  return renter;
}
