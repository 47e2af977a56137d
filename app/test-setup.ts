import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';
import { loadCatalog } from './i18n/i18n';

// The suite also runs on two-core machines under load, where a screen can
// take longer than the default second to settle; a passing wait returns early.
configure({ asyncUtilTimeout: 3000 });

// Every catalog at hand, as in a kiosk once each language has been chosen:
// tests switch languages and read the texts at once.
await Promise.all([loadCatalog('en'), loadCatalog('de')]);
