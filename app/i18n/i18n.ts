import i18next, { type TOptions } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { SETTINGS_STORAGE_KEY } from '../config/storage-keys';
import { safeLocalStorage } from '../config/local-storage';
import { fr } from './fr';
import { en } from './en';

export type CatalogLanguage = 'fr' | 'en';

export const i18n = i18next.createInstance();

function isCatalogLanguage(value: unknown): value is CatalogLanguage {
  return value === 'fr' || value === 'en';
}

/**
 * The language to start in, read from the raw settings entry before the
 * settings store exists; anything unexpected means French.
 */
export function pickStartupLanguage(): CatalogLanguage {
  const raw = safeLocalStorage.getItem(SETTINGS_STORAGE_KEY);
  if (typeof raw !== 'string') return 'fr';
  try {
    const parsed: unknown = JSON.parse(raw);
    if (typeof parsed === 'object' && parsed !== null && 'state' in parsed) {
      const state = parsed.state;
      if (typeof state === 'object' && state !== null && 'language' in state && isCatalogLanguage(state.language)) {
        return state.language;
      }
    }
  } catch {
    // An unreadable entry starts the kiosk in French.
  }
  return 'fr';
}

/** Initialises the catalogs synchronously, before any screen is drawn. */
export function initI18n(language: CatalogLanguage): typeof i18n {
  if (i18n.isInitialized) {
    void i18n.changeLanguage(language);
    return i18n;
  }
  void i18n.use(initReactI18next).init({
    resources: { fr: { translation: fr }, en: { translation: en } },
    lng: language,
    fallbackLng: 'fr',
    supportedLngs: ['fr', 'en'],
    initAsync: false,
    // Keys are dotted paths in one namespace; a colon in a key is just text.
    nsSeparator: false,
    returnNull: false,
    interpolation: {
      // React escapes; texts are never used as markup. A placeholder the
      // caller did not pass stays as written (skipOnVariables).
      escapeValue: false,
      skipOnVariables: true,
    },
    react: { useSuspense: false },
  });
  return i18n;
}

/** Switches the catalogs; every mounted screen redraws at once. */
export function changeLanguage(language: CatalogLanguage): void {
  if (!i18n.isInitialized) {
    initI18n(language);
    return;
  }
  void i18n.changeLanguage(language);
}

export function currentLanguage(): CatalogLanguage {
  return isCatalogLanguage(i18n.language) ? i18n.language : 'fr';
}

/** Translation for code outside screens (notices, service messages). */
export function t(key: string, options?: TOptions): string {
  if (!i18n.isInitialized) initI18n('fr');
  return i18n.t(key, options ?? {});
}

/** Date locale of a catalog language. */
export function dateLocale(language: string = currentLanguage()): 'fr-CH' | 'en-US' {
  return language === 'fr' ? 'fr-CH' : 'en-US';
}
