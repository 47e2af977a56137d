import '@testing-library/jest-dom/vitest';
import { loadCatalog } from './i18n/i18n';

// Both catalogs at hand, as in a kiosk once English has been chosen: tests
// switch languages and read the texts at once.
await loadCatalog('en');
