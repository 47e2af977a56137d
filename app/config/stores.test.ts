import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { APP_STORAGE_KEY, CONFIG_STORAGE_KEY, SETTINGS_STORAGE_KEY } from './storage-keys';
import { installFakeHost, type FakeHost } from '../service/testing/fake-host';

// The stores restore themselves when their module is first evaluated, so each
// case seeds local storage and then loads fresh copies of the modules.
async function loadStores() {
  vi.resetModules();
  const config = await import('./config-store');
  const settings = await import('./settings-store');
  const app = await import('./app-store');
  const i18n = await import('../i18n/i18n');
  return { ...config, ...settings, ...app, ...i18n };
}

const entry = (state: unknown, version?: number) => JSON.stringify(version === undefined ? { state } : { state, version });
const stored = (key: string): unknown => JSON.parse(localStorage.getItem(key) ?? 'null');

let host: FakeHost | undefined;

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  host?.uninstall();
  host = undefined;
});

describe('first run', () => {
  it('starts every store with its defaults, unconfigured, windowed, in French', async () => {
    const s = await loadStores();
    expect(s.useConfigStore.getState()).toMatchObject({
      apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: '', pin: '', isConfigured: false, isTokenHydrated: false,
    });
    expect(s.useSettingsStore.getState()).toMatchObject(s.DEFAULT_SETTINGS);
    expect(s.useAppStore.getState()).toMatchObject({ scannerEnabled: true, isKioskMode: false, isOnline: navigator.onLine });
    expect(s.pickStartupLanguage()).toBe('fr');
    expect(localStorage.length).toBe(0);
  });
});

describe('restore and migration', () => {
  const legacy = { apiBaseUrl: 'https://api.ledrona.net:8443/api/v1', apiToken: 't', pin: '12', isConfigured: true };

  it('rewrites the legacy host of a version 0 entry and writes it back as version 4', async () => {
    localStorage.setItem(CONFIG_STORAGE_KEY, entry(legacy, 0));
    const s = await loadStores();
    const expected = { ...legacy, apiBaseUrl: 'https://app.ledrona.ch:8443/api/v1' };
    expect(s.useConfigStore.getState()).toMatchObject(expected);
    expect(stored(CONFIG_STORAGE_KEY)).toEqual({ state: expected, version: 4 });
  });

  it('takes a version 3 entry over unchanged, rewritten as version 4', async () => {
    localStorage.setItem(CONFIG_STORAGE_KEY, entry(legacy, 3));
    const s = await loadStores();
    expect(s.useConfigStore.getState().apiBaseUrl).toBe(legacy.apiBaseUrl);
    expect(stored(CONFIG_STORAGE_KEY)).toEqual({ state: legacy, version: 4 });
  });

  it('takes an entry without a version as it is, without migrating or rewriting it', async () => {
    const raw = entry(legacy);
    localStorage.setItem(CONFIG_STORAGE_KEY, raw);
    const s = await loadStores();
    expect(s.useConfigStore.getState().apiBaseUrl).toBe(legacy.apiBaseUrl);
    expect(localStorage.getItem(CONFIG_STORAGE_KEY)).toBe(raw);
  });

  it('replaces only the first occurrence of the legacy host', () => {
    return loadStores().then((s) => {
      expect(s.migrateConfig({ apiBaseUrl: 'https://api.ledrona.net/x?next=api.ledrona.net' }, 0).apiBaseUrl).toBe(
        'https://app.ledrona.ch/x?next=api.ledrona.net',
      );
    });
  });

  it('keeps defaults for an entry that is not JSON, and overwrites it at the next change', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    localStorage.setItem(SETTINGS_STORAGE_KEY, '{broken');
    const s = await loadStores();
    expect(s.useSettingsStore.getState().theme).toBe('system');
    expect(s.pickStartupLanguage()).toBe('fr');
    expect(warn).toHaveBeenCalled();
    s.useSettingsStore.getState().setTheme('dark');
    expect(stored(SETTINGS_STORAGE_KEY)).toEqual({ state: { ...s.DEFAULT_SETTINGS, theme: 'dark' }, version: 0 });
  });

  it('logs an error and keeps defaults for another version in a store without migration', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    localStorage.setItem(SETTINGS_STORAGE_KEY, entry({ theme: 'dark', language: 'en' }, 1));
    const s = await loadStores();
    expect(error).toHaveBeenCalled();
    expect(s.useSettingsStore.getState()).toMatchObject({ theme: 'system', language: 'fr' });
    s.useSettingsStore.getState().setSoundEnabled(false);
    expect((stored(SETTINGS_STORAGE_KEY) as { version: number }).version).toBe(0);
  });

  it('merges shallowly: unknown members stay, operations cannot be replaced', async () => {
    localStorage.setItem(SETTINGS_STORAGE_KEY, entry({ theme: 'light', legacyFlag: 7, setTheme: 'oops' }, 0));
    const s = await loadStores();
    const state = s.useSettingsStore.getState() as unknown as Record<string, unknown>;
    expect(state.legacyFlag).toBe(7);
    expect(state.theme).toBe('light');
    s.useSettingsStore.getState().setTheme('dark');
    expect(s.useSettingsStore.getState().theme).toBe('dark');
  });
});

describe('write after change', () => {
  it('writes the persisted fields of each store as {state, version}', async () => {
    const s = await loadStores();
    s.useAppStore.getState().setKioskMode(true);
    s.useAppStore.getState().setIsOnline(false);
    expect(stored(APP_STORAGE_KEY)).toEqual({ state: { scannerEnabled: true, isKioskMode: true }, version: 0 });
    s.useAppStore.getState().setScannerEnabled(false);
    expect(stored(APP_STORAGE_KEY)).toEqual({ state: { scannerEnabled: false, isKioskMode: true }, version: 0 });

    await s.useConfigStore.getState().configure('https://x.ledrona.ch/api/v1', 'tok');
    expect(stored(CONFIG_STORAGE_KEY)).toEqual({
      state: { apiBaseUrl: 'https://x.ledrona.ch/api/v1', apiToken: 'tok', pin: '', isConfigured: true },
      version: 4,
    });

    s.useSettingsStore.getState().setLabelWidthMm(62);
    expect(stored(SETTINGS_STORAGE_KEY)).toEqual({ state: { ...s.DEFAULT_SETTINGS, labelWidthMm: 62 }, version: 0 });
  });

  it('restores the written values on the next start', async () => {
    let s = await loadStores();
    s.useConfigStore.getState().setPin('4321');
    s.useSettingsStore.getState().setLanguage('en');
    s.useAppStore.getState().setKioskMode(true);
    s = await loadStores();
    expect(s.useConfigStore.getState().pin).toBe('4321');
    expect(s.useSettingsStore.getState().language).toBe('en');
    // A kiosk left locked comes back locked.
    expect(s.useAppStore.getState().isKioskMode).toBe(true);
    expect(s.pickStartupLanguage()).toBe('en');
  });

  it('switches the catalogs before storing the language', async () => {
    const s = await loadStores();
    s.initI18n('fr');
    const seen: string[] = [];
    s.useSettingsStore.subscribe((state) => seen.push(`${state.language}:${s.i18n.language}`));
    s.useSettingsStore.getState().setLanguage('en');
    // English loads first here: these modules are fresh.
    await vi.waitFor(() => expect(seen).toEqual(['en:en']));
  });
});

describe('local storage unavailable', () => {
  it('keeps working in memory with a warning when storage throws', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const s = await loadStores();
    expect(s.pickStartupLanguage()).toBe('fr');
    expect(() => s.useConfigStore.getState().setPin('1234')).not.toThrow();
    expect(s.useConfigStore.getState().pin).toBe('1234');
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('[config] local storage unavailable'), expect.anything());
  });

  it('keeps working in memory when there is no local storage at all', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const original = Object.getOwnPropertyDescriptor(window, 'localStorage');
    Object.defineProperty(window, 'localStorage', { configurable: true, get: () => undefined });
    try {
      const s = await loadStores();
      s.useSettingsStore.getState().setTheme('dark');
      expect(s.useSettingsStore.getState().theme).toBe('dark');
      expect(warn).toHaveBeenCalled();
    } finally {
      if (original) Object.defineProperty(window, 'localStorage', original);
    }
  });
});

describe('language pick at start', () => {
  beforeEach(() => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });

  it.each([
    ['no entry', null, 'fr'],
    ['English', entry({ language: 'en' }, 0), 'en'],
    ['French', entry({ language: 'fr' }, 0), 'fr'],
    ['German', entry({ language: 'de' }, 0), 'de'],
    ['an unknown language', entry({ language: 'it' }, 0), 'fr'],
    ['a missing state', JSON.stringify({ version: 0 }), 'fr'],
    ['text that is not JSON', 'nope', 'fr'],
  ])('with %s picks %s', async (_label, raw, language) => {
    if (raw !== null) localStorage.setItem(SETTINGS_STORAGE_KEY, raw);
    const s = await loadStores();
    expect(s.pickStartupLanguage()).toBe(language);
  });

  it('leaves an unknown stored language in the store', async () => {
    localStorage.setItem(SETTINGS_STORAGE_KEY, entry({ language: 'it' }, 0));
    const s = await loadStores();
    expect(s.useSettingsStore.getState().language).toBe('it');
  });
});

describe('token restore', () => {
  it('does not consult the secret store when the configuration has a token', async () => {
    localStorage.setItem(CONFIG_STORAGE_KEY, entry({ apiToken: 'kept' }, 4));
    const s = await loadStores();
    host = installFakeHost({ secret_get: () => 'other' });
    await s.useConfigStore.getState().loadApiTokenFromKeyring();
    expect(host.calls).toEqual([]);
    expect(s.useConfigStore.getState()).toMatchObject({ apiToken: 'kept', isTokenHydrated: true });
  });

  it('moves a token from the secret store into the configuration', async () => {
    const s = await loadStores();
    host = installFakeHost({ secret_get: () => 'from-keyring', secret_delete: () => null });
    await s.useConfigStore.getState().loadApiTokenFromKeyring();
    expect(host.calls).toEqual([
      { name: 'secret_get', args: { key: 'api_token' } },
      { name: 'secret_delete', args: { key: 'api_token' } },
    ]);
    expect(s.useConfigStore.getState()).toMatchObject({ apiToken: 'from-keyring', isTokenHydrated: true });
    expect((stored(CONFIG_STORAGE_KEY) as { state: { apiToken: string } }).state.apiToken).toBe('from-keyring');
  });

  it.each<[string, Record<string, () => unknown>]>([
    ['no value', { secret_get: () => null }],
    ['an empty value', { secret_get: () => '' }],
    ['a failing secret store', { secret_get: () => { throw new Error('no keyring'); } }],
    ['a failing deletion', { secret_get: () => 'tok', secret_delete: () => { throw new Error('nope'); } }],
  ])('ends hydrated with %s', async (_label, handlers) => {
    const s = await loadStores();
    host = installFakeHost(handlers);
    await expect(s.useConfigStore.getState().loadApiTokenFromKeyring()).resolves.toBeUndefined();
    expect(s.useConfigStore.getState().isTokenHydrated).toBe(true);
  });

  it('ends hydrated outside the host without asking anything', async () => {
    const s = await loadStores();
    await s.useConfigStore.getState().loadApiTokenFromKeyring();
    expect(s.useConfigStore.getState()).toMatchObject({ apiToken: '', isTokenHydrated: true });
  });
});

describe('clearConfig', () => {
  it.each<[string, () => unknown]>([
    ['a working secret store', () => null],
    ['a failing secret store', () => { throw new Error('gone'); }],
  ])('resets the configuration and deletes the secret with %s', async (_label, secretDelete) => {
    const s = await loadStores();
    await s.useConfigStore.getState().configure('https://x.ledrona.ch/api/v1', 'tok');
    s.useConfigStore.getState().setPin('1111');
    host = installFakeHost({ secret_delete: secretDelete });
    await s.useConfigStore.getState().clearConfig();
    expect(host.calls).toEqual([{ name: 'secret_delete', args: { key: 'api_token' } }]);
    expect(stored(CONFIG_STORAGE_KEY)).toEqual({
      state: { apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: '', pin: '', isConfigured: false },
      version: 4,
    });
  });
});
