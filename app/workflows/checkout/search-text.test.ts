import { normalizeForSearch } from '../../service/search-text';
import { foldSearchResults } from './fold-search-results';
import { expandSynonyms } from './synonyms';
import type { SearchResult } from '../../service/types';

describe('normalizeForSearch', () => {
  it.each([
    [undefined, ''],
    [null, ''],
    ['', ''],
    ['José', 'jose'],
    ['  Équipe   Scène\t\nNuit  ', 'equipe scene nuit'],
    ['ÉPI Tête', 'epi tete'],
    ['079 555 11 22', '079 555 11 22'],
    ['Ça', 'ca'],
  ])('%j → %j', (text, normalised) => {
    expect(normalizeForSearch(text)).toBe(normalised);
  });
});

describe('expandSynonyms', () => {
  it.each([
    ['the example: the query first, then main name and aliases', 'Foreuse', 'perceuse: foreuse, drill', ['Foreuse', 'perceuse', 'foreuse', 'drill']],
    ['an accented query meets an unaccented alias', 'épi tête', 'casque: EPI tete', ['épi tête', 'casque', 'EPI tete']],
    ['the main name itself matches', ' Perceuse ', 'perceuse: foreuse, drill', ['Perceuse', 'perceuse', 'foreuse', 'drill']],
    ['an empty query gives no terms', '   ', 'perceuse: foreuse', []],
    ['no line names the query', 'marteau', 'perceuse: foreuse, drill', ['marteau']],
    ['a line without a colon is ignored', 'foreuse', 'perceuse foreuse, drill', ['foreuse']],
    ['a line without aliases is ignored', 'perceuse', 'perceuse:\nperceuse: , ,', ['perceuse']],
    ['a line with an empty main name is ignored', 'foreuse', '  : foreuse, drill', ['foreuse']],
    ['a third piece is ignored', 'drill', 'perceuse: foreuse, drill: visseuse', ['drill', 'perceuse', 'foreuse']],
    ['every matching line adds, no term twice', 'drill', 'perceuse: drill\nvisseuse: drill, perceuse\r', ['drill', 'perceuse', 'visseuse']],
    ['aliases are trimmed and empty ones dropped', 'gaffer', 'ruban:  gaffer ,, tape ', ['gaffer', 'ruban', 'tape']],
  ])('%s', (_label, query, synonyms, terms) => {
    expect(expandSynonyms(query, synonyms)).toEqual(terms);
  });
});

function result(type: 'item' | 'variant', id: number, name: string): SearchResult {
  return { type, id, item_id: type === 'item' ? id : 1, uuid: `${type}-${id}`, name, code: `C${id}` };
}

describe('foldSearchResults', () => {
  it.each([
    [
      'hides an item whose units are listed',
      [result('item', 1, 'Perceuse'), result('variant', 11, 'Perceuse — SN-1'), result('variant', 12, 'Perceuse — SN-2')],
      ['variant-11', 'variant-12'],
    ],
    ['keeps an item without units', [result('item', 1, 'Perceuse'), result('item', 2, 'Gaffer')], ['item-1', 'item-2']],
    ['needs the exact parent name', [result('item', 1, 'Perceuse'), result('variant', 11, 'Perceuse Bosch — SN-1')], ['item-1', 'variant-11']],
    ['ignores a separator at the very start', [result('item', 1, ''), result('variant', 11, ' — SN-1')], ['item-1', 'variant-11']],
    ['cuts at the first separator', [result('item', 1, 'Scie'), result('variant', 11, 'Scie — A — B')], ['variant-11']],
  ])('%s', (_label, results, kept) => {
    expect(foldSearchResults(results).map((r) => r.uuid)).toEqual(kept);
  });
});
