import { t } from '../../i18n/i18n';

// This screen's texts exist in French only and are shown in both languages:
// the catalogs hold no "holders" group, so the call site gives the text.
const HOLDERS_TEXTS = {
  title: 'Qui détient quoi ?',
  scanHint: 'Scannez un objet ou tapez son nom ci-dessous',
  searchPlaceholder: 'Nom ou code…',
  noMatch: 'Aucun objet trouvé',
  noMatchHint: 'Vérifiez le nom ou essayez un autre code.',
  refresh: 'Rafraîchir',
  changeItem: 'Autre objet',
  loading: 'Chargement…',
  empty: 'Aucun emprunt en cours',
  emptyHint: 'Personne ne détient cet objet actuellement.',
  unknownRenter: 'Bénévole inconnu',
  dueOn: 'À rendre le {{date}}',
  scanNotFound: 'Code « {{code}} » introuvable',
} as const;

export type HoldersTextKey = keyof typeof HOLDERS_TEXTS;

export function holdersText(key: HoldersTextKey, values: Record<string, string | number> = {}): string {
  return t(`holders.${key}`, { ...values, defaultValue: HOLDERS_TEXTS[key] });
}
