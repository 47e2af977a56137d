// Query parameters: a map (null and absent entries dropped) or an ordered list
// of pairs in which a name may repeat ("tag_ids[]"). Encoded form-style, as
// URLSearchParams does: a space becomes "+", brackets are percent-encoded.

export type QueryScalar = string | number | boolean;
export type QueryMap = Record<string, QueryScalar | null | undefined>;
export type QueryList = ReadonlyArray<readonly [string, QueryScalar]>;
export type QueryParams = QueryMap | QueryList;

export function isQueryList(params: unknown): params is QueryList {
  return Array.isArray(params);
}

export function encodeQuery(params: QueryParams | null | undefined): string {
  if (params === null || params === undefined) return '';
  const search = new URLSearchParams();
  if (isQueryList(params)) {
    for (const [name, value] of params) search.append(name, String(value));
  } else {
    for (const [name, value] of Object.entries(params)) {
      if (value === null || value === undefined) continue;
      search.append(name, String(value));
    }
  }
  return search.toString();
}

export function appendQuery(url: string, query: string): string {
  if (query === '') return url;
  return `${url}${url.includes('?') ? '&' : '?'}${query}`;
}

/** First value of a parameter, whichever form the parameters take. */
export function readParam(params: unknown, name: string): QueryScalar | undefined {
  if (isQueryList(params)) {
    for (const pair of params) {
      if (Array.isArray(pair) && pair[0] === name) return pair[1] as QueryScalar;
    }
    return undefined;
  }
  if (typeof params === 'object' && params !== null && Object.prototype.hasOwnProperty.call(params, name)) {
    const value = (params as Record<string, unknown>)[name];
    if (typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean') return value;
  }
  return undefined;
}
