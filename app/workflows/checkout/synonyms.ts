import { foldAccents } from '../../service/search-text';

function synonymKey(text: string): string {
  return foldAccents(text.trim());
}

/** Main name and aliases of one line "main: alias, alias"; null for a line that names none. */
function parseSynonymLine(line: string): string[] | null {
  const [main, aliasText] = line.split(':');
  if (!main || !aliasText) return null;
  const name = main.trim();
  const aliases = aliasText
    .split(',')
    .map((alias) => alias.trim())
    .filter((alias) => alias !== '');
  if (name === '' || aliases.length === 0) return null;
  return [name, ...aliases];
}

/**
 * The terms to search for a query: the query itself, then the main name and
 * aliases of every synonyms line that names it (accents and case aside).
 * "Foreuse" with "perceuse: foreuse, drill" → Foreuse, perceuse, foreuse, drill.
 */
export function expandSynonyms(query: string, synonymsText: string): string[] {
  const trimmed = query.trim();
  if (trimmed === '') return [];
  const key = synonymKey(trimmed);
  const terms = [trimmed];
  for (const line of synonymsText.split('\n')) {
    const names = parseSynonymLine(line);
    if (!names || !names.some((name) => synonymKey(name) === key)) continue;
    for (const name of names) if (!terms.includes(name)) terms.push(name);
  }
  return terms;
}
