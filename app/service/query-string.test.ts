import { describe, expect, it } from 'vitest';
import { appendQuery, encodeQuery, readParam, type QueryParams } from './query-string';

describe('encodeQuery', () => {
  it.each<[string, QueryParams | undefined, string]>([
    ['nothing', undefined, ''],
    ['an empty map', {}, ''],
    ['a map, in its order', { q: 'drill', limit: 10 }, 'q=drill&limit=10'],
    ['null and absent map entries left out entirely', { a: null, b: undefined, c: 0, d: false, e: '' }, 'c=0&d=false&e='],
    ['a space as "+", reserved characters escaped', { q: 'a b&c=d/é+' }, 'q=a+b%26c%3Dd%2F%C3%A9%2B'],
    ['a list in its own order, names repeating', [['search', ''], ['per_page', 10], ['tag_ids[]', 3], ['tag_ids[]', 7]], 'search=&per_page=10&tag_ids%5B%5D=3&tag_ids%5B%5D=7'],
    ['a list keeps its order even when not sorted', [['z', 1], ['a', 2]], 'z=1&a=2'],
  ])('%s', (_label, params, query) => {
    expect(encodeQuery(params)).toBe(query);
  });
});

describe('appendQuery', () => {
  it.each([
    ['https://s/api/v1/renters', 'a=1', 'https://s/api/v1/renters?a=1'],
    ['https://s/api/v1/renters?x=2', 'a=1', 'https://s/api/v1/renters?x=2&a=1'],
    ['https://s/api/v1/renters', '', 'https://s/api/v1/renters'],
  ])('%s + %s', (url, query, result) => {
    expect(appendQuery(url, query)).toBe(result);
  });
});

describe('readParam', () => {
  it.each<[unknown, string, unknown]>([
    [{ per_page: 5 }, 'per_page', 5],
    [[['per_page', '5'], ['per_page', '6']], 'per_page', '5'],
    [[['tag_ids[]', 3]], 'per_page', undefined],
    [undefined, 'q', undefined],
    [{ q: { nested: true } }, 'q', undefined],
  ])('reads %j[%s]', (params, name, value) => {
    expect(readParam(params, name)).toBe(value);
  });
});
