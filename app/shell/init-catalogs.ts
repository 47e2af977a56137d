// Imported first by main.tsx, so the catalogs are ready in the stored
// language before any store module is evaluated or any screen drawn.
import { initI18n, pickStartupLanguage } from '../i18n/i18n';

initI18n(pickStartupLanguage());
