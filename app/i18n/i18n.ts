import i18next, { type TOptions } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { SETTINGS_STORAGE_KEY } from '../config/storage-keys';
import { safeLocalStorage } from '../config/local-storage';
import { fr, type Catalog } from './fr';

export const CATALOG_LANGUAGES = ['fr', 'en', 'de'] as const;
export type CatalogLanguage = (typeof CATALOG_LANGUAGES)[number];

export const i18n = i18next.createInstance();

// French is the default and every text's fallback, so it is always there;
// English and German load when first chosen.
const catalogs: Partial<Record<CatalogLanguage, Catalog>> = { fr };
const catalogImports: Record<Exclude<CatalogLanguage, 'fr'>, () => Promise<Catalog>> = {
  en: () => import('./en').then((module) => module.en),
  de: () => import('./de').then((module) => module.de),
};
const catalogLoads = new Map<CatalogLanguage, Promise<void>>();

function hasCatalog(language: CatalogLanguage): boolean {
  return catalogs[language] !== undefined;
}

/**
 * Loads a language's catalog once; a failed load is logged, leaves the
 * French texts in place and is tried again at the next call.
 */
export function loadCatalog(language: CatalogLanguage): Promise<void> {
  if (language === 'fr' || hasCatalog(language)) return Promise.resolve();
  let load = catalogLoads.get(language);
  if (!load) {
    load = catalogImports[language]().then(
      (catalog) => {
        catalogs[language] = catalog;
        if (i18n.isInitialized) i18n.addResourceBundle(language, 'translation', catalog);
      },
      (error: unknown) => {
        catalogLoads.delete(language);
        console.error(`[i18n] the ${language} catalog could not be loaded:`, error);
      },
    );
    catalogLoads.set(language, load);
  }
  return load;
}

export function isCatalogLanguage(value: unknown): value is CatalogLanguage {
  return (CATALOG_LANGUAGES as readonly unknown[]).includes(value);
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

/**
 * Runs `then` once the language's catalog is in: at once when it is, after
 * the load otherwise, never when the load fails.
 */
export function withCatalog(language: CatalogLanguage, then: () => void): void {
  if (hasCatalog(language)) {
    then();
    return;
  }
  void loadCatalog(language).then(() => {
    if (hasCatalog(language)) then();
  });
}

/**
 * Initialises the catalogs synchronously, before any screen is drawn, with
 * those loaded so far (see `loadCatalog` for the start language's).
 */
export function initI18n(language: CatalogLanguage): typeof i18n {
  if (i18n.isInitialized) {
    void i18n.changeLanguage(language);
    return i18n;
  }
  void i18n.use(initReactI18next).init({
    resources: Object.fromEntries(Object.entries(catalogs).map(([language, catalog]) => [language, { translation: catalog }])),
    lng: language,
    fallbackLng: 'fr',
    supportedLngs: [...CATALOG_LANGUAGES],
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

/**
 * Switches the catalogs; every mounted screen redraws at once, or once the
 * language's catalog has loaded when it is chosen for the first time.
 */
export function changeLanguage(language: CatalogLanguage): void {
  if (!i18n.isInitialized) {
    initI18n(language);
    if (hasCatalog(language)) return;
  } else if (hasCatalog(language)) {
    void i18n.changeLanguage(language);
    return;
  }
  void loadCatalog(language).then(() => {
    if (hasCatalog(language)) void i18n.changeLanguage(language);
  });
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
export function dateLocale(language: string = currentLanguage()): 'fr-CH' | 'de-CH' | 'en-US' {
  if (language === 'fr') return 'fr-CH';
  if (language === 'de') return 'de-CH';
  return 'en-US';
}
