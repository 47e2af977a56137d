const COMBINING_MARKS = /[\u0300-\u036f]/g;

/** Accents dropped (canonical decomposition, marks removed) and lower-cased. */
export function foldAccents(text: string): string {
  return text.normalize('NFD').replace(COMBINING_MARKS, '').toLowerCase();
}

/** The form in which typed text and names are compared: "  José  Dupont" → "jose dupont". */
export function normalizeForSearch(text: string | null | undefined): string {
  if (!text) return '';
  return foldAccents(text).trim().replace(/\s+/g, ' ');
}
