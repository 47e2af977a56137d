import { act, render, screen } from '@testing-library/react';
import { useTranslation } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage, dateLocale, i18n, initI18n, t } from './i18n';
import { fr } from './fr';
import { en } from './en';
import { de } from './de';

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(tree)) {
    if (typeof value === 'string') out.set(prefix + key, value);
    else for (const [k, v] of flatten(value, `${prefix}${key}.`)) out.set(k, v);
  }
  return out;
}

beforeEach(() => {
  initI18n('fr');
});

afterEach(() => {
  changeLanguage('fr');
});

describe('catalogs', () => {
  const frKeys = flatten(fr);
  const enKeys = flatten(en);
  const others = [
    ['en', enKeys],
    ['de', flatten(de)],
  ] as const;

  // A text missing from one catalog is found here, not by a person at the counter.
  it.each(others)('hold the same keys in French and %s, none of them empty', (_language, keys) => {
    expect([...keys.keys()].sort()).toEqual([...frKeys.keys()].sort());
    for (const [key, text] of [...frKeys, ...keys]) expect(text, key).not.toBe('');
  });

  it.each(['setup.provisioning.dropHere', 'checkout.addToCart', 'checkout.quantityFor', 'bulkReturn.quantityFor', 'scan.alsoHeldBy', 'conflicts.description'])(
    'leave the call-site-only key %s out',
    (key) => {
      expect(frKeys.has(key) || enKeys.has(key)).toBe(false);
    },
  );

  it.each(others)('write placeholders the same way in French and %s', (_language, keys) => {
    const names = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();
    for (const [key, text] of frKeys) expect(names(keys.get(key) ?? ''), key).toEqual(names(text));
  });

  it('write German with the Swiss "ss"', () => {
    for (const [key, text] of flatten(de)) expect(text, key).not.toContain('ß');
  });
});

describe('lookup', () => {
  it.each([
    ['fr', 0, '0 opération en attente'],
    ['fr', 1, '1 opération en attente'],
    ['fr', 3, '3 opérations en attente'],
    ['en', 0, '0 pending operations'],
    ['en', 1, '1 pending operation'],
    ['en', 3, '3 pending operations'],
    ['de', 0, '0 Vorgänge ausstehend'],
    ['de', 1, '1 Vorgang ausstehend'],
    ['de', 3, '3 Vorgänge ausstehend'],
  ] as const)('picks the %s plural for %d', (language, count, text) => {
    changeLanguage(language);
    expect(t('connection.pending', { count })).toBe(text);
  });

  it('falls back to the plain key for plural categories without a text', () => {
    // French puts round millions in the "many" category.
    expect(t('batchPrint.selectedCount', { count: 1_000_000 })).toBe('1000000 outil sélectionné');
  });

  it.each(['en', 'de'] as const)('falls back to French for a key the %s catalog lacks', (language) => {
    i18n.addResource('fr', 'translation', 'probe.onlyFrench', 'seulement en français');
    changeLanguage(language);
    expect(t('probe.onlyFrench')).toBe('seulement en français');
  });

  it('shows the call-site default in every language when no catalog has the key', () => {
    changeLanguage('en');
    expect(t('scan.alsoHeldBy', { defaultValue: '{{item}} is also held by: {{holders}}', item: 'Talkie', holders: 'Cuisine (3)' })).toBe(
      'Talkie is also held by: Cuisine (3)',
    );
    expect(t('checkout.addToCart', { defaultValue: 'Add {{name}} to cart', name: 'Talkie' })).toBe('Add Talkie to cart');
  });

  it('shows an unknown key as its dotted path', () => {
    expect(t('rentalStatus.lent')).toBe('rentalStatus.lent');
  });

  it('leaves a placeholder that was not passed as written, and empties one passed without a value', () => {
    expect(t('errors.serverError')).toBe('Erreur serveur ({{status}})');
    expect(t('errors.serverError', { status: undefined })).toBe('Erreur serveur ()');
  });

  it('inserts values without HTML escaping', () => {
    expect(t('scan.addedToCart', { name: '<b>R&D</b> "x"' })).toBe('<b>R&D</b> "x" ajouté au panier');
  });

  it('keeps line feeds in multi-line texts', () => {
    expect(t('setup.searchSynonymsPlaceholder')).toBe('perceuse: foreuse, drill\ncasque: EPI tete');
  });
});

describe('dates and language changes', () => {
  it.each([
    ['fr', 'fr-CH'],
    ['en', 'en-US'],
    ['de', 'de-CH'],
  ])('formats dates of %s with %s', (language, locale) => {
    expect(dateLocale(language)).toBe(locale);
  });

  it('follows the current language by default', () => {
    changeLanguage('en');
    expect(dateLocale()).toBe('en-US');
  });

  function Probe() {
    const { t: translate } = useTranslation();
    return (
      <p>
        {translate('nav.bulkReturn')} / {translate('cockpit.activeRentals', { count: 2 })}
      </p>
    );
  }

  it('redraws every mounted text at once when the language changes', () => {
    const { unmount } = render(<Probe />);
    expect(screen.getByText('Retour groupé / 2 emprunts en cours')).toBeInTheDocument();
    act(() => changeLanguage('en'));
    expect(screen.getByText('Bulk return / 2 active rentals')).toBeInTheDocument();
    unmount();
  });
});

describe('the English catalog, loaded when first chosen', () => {
  afterEach(() => vi.doUnmock('./en'));

  async function freshCatalogs() {
    vi.resetModules();
    const fresh = await import('./i18n');
    fresh.initI18n('fr');
    return fresh;
  }

  it('switches once it has loaded, with the French texts until then', async () => {
    const fresh = await freshCatalogs();
    fresh.changeLanguage('en');
    expect(fresh.t('nav.bulkReturn')).toBe('Retour groupé');
    await vi.waitFor(() => expect(fresh.t('nav.bulkReturn')).toBe('Bulk return'));
    expect(fresh.currentLanguage()).toBe('en');
  });

  it('keeps French when it cannot be loaded, and tries again at the next choice', async () => {
    let attempts = 0;
    vi.doMock('./en', async (importOriginal) => {
      attempts += 1;
      if (attempts === 1) throw new Error('chunk failed to load');
      return importOriginal();
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const fresh = await freshCatalogs();
    fresh.changeLanguage('en');
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('[i18n] the en catalog could not be loaded:', expect.anything()));
    expect(fresh.currentLanguage()).toBe('fr');
    expect(fresh.t('nav.bulkReturn')).toBe('Retour groupé');
    fresh.changeLanguage('en');
    await vi.waitFor(() => expect(fresh.t('nav.bulkReturn')).toBe('Bulk return'));
  });
});
