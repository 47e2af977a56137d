// Imported first by main.tsx, so the catalogs are ready in the stored
// language before any store module is evaluated or any screen drawn.
import { initI18n, loadCatalog, pickStartupLanguage } from '../i18n/i18n';

const language = pickStartupLanguage();
initI18n(language);

/** Settles once the start language's texts are in: at once for French. */
export const startCatalogReady = loadCatalog(language);
