import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  applyProvisioningFileAtStart,
  applyProvisioningPayload,
  maskToken,
  parseProvisioningPayload,
  ProvisioningError,
  validateProvisioningPayload,
  type ProvisioningPayload,
} from './provisioning';
import { DEFAULT_API_BASE_URL, useConfigStore } from './config-store';
import { useSettingsStore } from './settings-store';
import { useAppStore } from './app-store';
import { CONFIG_STORAGE_KEY, SETTINGS_STORAGE_KEY } from './storage-keys';
import { i18n, initI18n } from '../i18n/i18n';
import { installFakeHost, type FakeHost } from '../service/testing/fake-host';

const b64url = (text: string, pad = false) => {
  const b64 = Buffer.from(text, 'utf8').toString('base64').replace(/\+/g, '-').replace(/\//g, '_');
  return pad ? b64 : b64.replace(/=+$/, '');
};
const qr = (obj: unknown, pad = false) => `LDR-CFG:1:${b64url(JSON.stringify(obj), pad)}`;

function failure(run: () => unknown): { name: string; message: string; code: string } {
  try {
    run();
  } catch (error) {
    if (error instanceof ProvisioningError) return { name: error.name, message: error.message, code: error.code };
    throw error;
  }
  throw new Error('expected a ProvisioningError');
}

const BASE = { version: 1 as const, apiBaseUrl: 'https://app.ledrona.ch/api/v1', apiToken: 'tok-123' };

function resetStores() {
  localStorage.clear();
  useConfigStore.setState(useConfigStore.getInitialState(), true);
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
  useAppStore.setState(useAppStore.getInitialState(), true);
}

beforeEach(() => {
  initI18n('fr');
  resetStores();
});

describe('parseProvisioningPayload: text forms', () => {
  it.each([
    ['empty', '', 'Empty payload', 'invalid_qr'],
    ['blank', ' \n\t ', 'Empty payload', 'invalid_qr'],
    ['no prefix', 'hello', 'Expected payload to start with "LDR-CFG:"', 'invalid_qr'],
    ['lower-case prefix', qr(BASE).replace('LDR-CFG', 'ldr-cfg'), 'Expected payload to start with "LDR-CFG:"', 'invalid_qr'],
    ['prefix alone', 'LDR-CFG:', 'Malformed QR: missing version separator', 'invalid_qr'],
    ['version 2', `LDR-CFG:2:${b64url(JSON.stringify(BASE))}`, 'Unsupported QR version 2', 'unsupported_version'],
    ['version as written', 'LDR-CFG: x :abc', 'Unsupported QR version  x ', 'unsupported_version'],
  ])('%s', (_label, text, message, code) => {
    expect(failure(() => parseProvisioningPayload(text))).toEqual({ name: 'ProvisioningError', message, code });
  });

  it.each([
    ['raw JSON that does not parse', '{"version": 1,', /^Invalid JSON: .+/, 'invalid_json'],
    ['base64 that does not decode', 'LDR-CFG:1:a', /^Invalid base64 payload: .+/, 'invalid_qr'],
    ['decoded text that is not JSON', `LDR-CFG:1:${b64url('{nope')}`, /^Invalid JSON in QR: .+/, 'invalid_json'],
  ])('%s', (_label, text, message, code) => {
    const error = failure(() => parseProvisioningPayload(text));
    expect(error.message).toMatch(message);
    expect(error.code).toBe(code);
  });

  it('reads padded and unpadded base64url alike, with blanks around the text', () => {
    const payload = { ...BASE, searchSynonyms: 'casque: EPI tête?>>' };
    const unpadded = parseProvisioningPayload(`  \n${qr(payload)}\r\n `);
    const padded = parseProvisioningPayload(qr(payload, true));
    expect(unpadded).toEqual(payload);
    expect(padded).toEqual(payload);
    expect(qr(payload)).toMatch(/[-_]/);
  });

  it('accepts the version with blanks around it', () => {
    expect(parseProvisioningPayload(`LDR-CFG: 1 :${b64url(JSON.stringify(BASE))}`)).toEqual(BASE);
  });

  it('reads raw JSON in full form', () => {
    expect(parseProvisioningPayload(JSON.stringify({ ...BASE, pin: '1234' }))).toEqual({ ...BASE, pin: '1234' });
  });
});

describe('validateProvisioningPayload', () => {
  const shape = 'invalid_shape';
  it.each<[string, unknown, string, string]>([
    ['null', null, 'Payload must be a JSON object', shape],
    ['an array', [BASE], 'Payload must be a JSON object', shape],
    ['a number', 42, 'Payload must be a JSON object', shape],
    ['no version', { apiBaseUrl: BASE.apiBaseUrl, apiToken: 'x' }, 'Missing numeric `version`', shape],
    ['a text version', { ...BASE, version: '1' }, 'Missing numeric `version`', shape],
    ['version 2', { ...BASE, version: 2 }, 'Unsupported provisioning version 2 (expected 1)', 'unsupported_version'],
    ['no base URL (checked before the token)', { version: 1 }, '`apiBaseUrl` must be an http(s) URL', shape],
    ['an ftp base URL', { ...BASE, apiBaseUrl: 'ftp://x' }, '`apiBaseUrl` must be an http(s) URL', shape],
    ['a null base URL', { ...BASE, apiBaseUrl: null }, '`apiBaseUrl` must be an http(s) URL', shape],
    ['an empty token', { ...BASE, apiToken: '' }, '`apiToken` is required', shape],
    ['a numeric token', { ...BASE, apiToken: 5 }, '`apiToken` is required', shape],
    ['a nine-digit PIN', { ...BASE, pin: '123456789' }, '`pin` must be a numeric string', shape],
    ['a PIN of letters', { ...BASE, pin: 'abcd' }, '`pin` must be a numeric string', shape],
    ['a null PIN', { ...BASE, pin: null }, '`pin` must be a numeric string', shape],
    ['a numeric PIN', { ...BASE, pin: 1234 }, '`pin` must be a numeric string', shape],
    ['language it', { ...BASE, language: 'it' }, '`language` must be "fr", "en" or "de"', shape],
    ['language in capitals', { ...BASE, language: 'DE' }, '`language` must be "fr", "en" or "de"', shape],
    ['theme blue', { ...BASE, theme: 'blue' }, '`theme` must be "light", "dark", or "system"', shape],
    ['negative logout', { ...BASE, autoLogoutMinutes: -1 }, '`autoLogoutMinutes` must be a non-negative number', shape],
    ['text logout', { ...BASE, autoLogoutMinutes: '5' }, '`autoLogoutMinutes` must be a non-negative number', shape],
    ['text scanner flag', { ...BASE, scannerEnabled: 'yes' }, '`scannerEnabled` must be a boolean', shape],
    ['numeric sound flag', { ...BASE, soundEnabled: 1 }, '`soundEnabled` must be a boolean', shape],
    ['text split flag', { ...BASE, autoSplitConsumptionFromRental: 'true' }, '`autoSplitConsumptionFromRental` must be a boolean', shape],
    ['status draft', { ...BASE, initialRentalStatus: 'draft' }, '`initialRentalStatus` must be "in_treatment" or "ongoing"', shape],
    ['numeric synonyms', { ...BASE, searchSynonyms: 5 }, '`searchSynonyms` must be a string', shape],
    ['null printer', { ...BASE, printer: null }, '`printer.name` must be a string', shape],
    ['printer without name', { ...BASE, printer: { widthMm: 62 } }, '`printer.name` must be a string', shape],
    ['null screens', { ...BASE, screens: null }, '`screens` must be an object', shape],
    ['array screens', { ...BASE, screens: [true] }, '`screens` must be an object', shape],
    ['unknown screen key', { ...BASE, screens: { cockpit: true, wizard: true } }, 'Unknown screen key "wizard"', shape],
    ['text screen flag', { ...BASE, screens: { sale: 'yes' } }, '`screens.sale` must be a boolean', shape],
    ['first failing check wins', { ...BASE, pin: 'x', theme: 'blue' }, '`pin` must be a numeric string', shape],
  ])('rejects %s', (_label, obj, message, code) => {
    expect(failure(() => validateProvisioningPayload(obj))).toEqual({ name: 'ProvisioningError', message, code });
  });

  it.each<[string, Record<string, unknown>]>([
    ['an empty PIN', { pin: '' }],
    ['an eight-digit PIN', { pin: '12345678' }],
    ['German', { language: 'de' }],
    ['one screen only', { screens: { cockpit: false } }],
    ['unvalidated members of any type', { kioskOnLaunch: 'sure', scannerTimeoutMs: 'fast', printer: { name: 'Q', widthMm: 'x' } }],
    ['unknown members', { colour: 'red' }],
  ])('accepts %s and returns the object unchanged', (_label, extra) => {
    const obj = { ...BASE, ...extra };
    expect(validateProvisioningPayload(obj)).toBe(obj);
  });
});

describe('compact form', () => {
  const parse = (obj: unknown) => parseProvisioningPayload(JSON.stringify(obj));

  it('expands every short key', () => {
    expect(
      parse({
        v: 1, u: 'https://x.ledrona.ch/api/v1', t: 'tok', p: '42', k: 1, sm: 80, se: 0,
        pr: { n: 'QL', w: 62, h: 29 }, l: 'en', th: 'd', ao: 10, so: true, ir: 'o', as: false, sy: 'a: b',
        sc: { c: 1, b: 0, s: true, m: false },
      }),
    ).toEqual({
      version: 1, apiBaseUrl: 'https://x.ledrona.ch/api/v1', apiToken: 'tok', pin: '42', kioskOnLaunch: true,
      scannerTimeoutMs: 80, scannerEnabled: false, printer: { name: 'QL', widthMm: 62, heightMm: 29 }, language: 'en',
      theme: 'dark', autoLogoutMinutes: 10, soundEnabled: true, initialRentalStatus: 'ongoing',
      autoSplitConsumptionFromRental: false, searchSynonyms: 'a: b',
      screens: { cockpit: true, bulkReturn: false, sale: true, consumption: false },
    });
  });

  it.each([
    ['absent u', { v: 1, t: 'tok' }],
    ['null u', { v: 1, t: 'tok', u: null }],
  ])('gives the default endpoint for %s (raw or prefixed)', (_label, obj) => {
    expect(parse(obj).apiBaseUrl).toBe(DEFAULT_API_BASE_URL);
    expect(parseProvisioningPayload(qr(obj)).apiBaseUrl).toBe(DEFAULT_API_BASE_URL);
  });

  it.each([
    ['l', 'light'], ['d', 'dark'], [null, 'system'], ['x', 'system'],
  ])('reads th %j as %s', (th, theme) => {
    expect(parse({ v: 1, t: 'tok', th }).theme).toBe(theme);
  });

  it.each([
    ['o', 'ongoing'], ['x', 'in_treatment'], [null, 'in_treatment'],
  ])('reads ir %j as %s', (ir, status) => {
    expect(parse({ v: 1, t: 'tok', ir }).initialRentalStatus).toBe(status);
  });

  it.each(['fr', 'en', 'de'])('reads l %j as that language, raw or prefixed', (l) => {
    expect(parse({ v: 1, t: 'tok', l }).language).toBe(l);
    expect(parseProvisioningPayload(qr({ v: 1, t: 'tok', l })).language).toBe(l);
  });

  it('leaves absent keys absent and drops flags that are neither booleans nor 0/1', () => {
    const payload = parse({ v: 1, t: 'tok', k: 'yes', se: 'yes', so: 2, pr: 0, sc: '' });
    expect(Object.keys(payload).sort()).toEqual(['apiBaseUrl', 'apiToken', 'version']);
  });

  it.each([
    [{ c: 1 }, '`screens.bulkReturn` must be a boolean'],
    [{ c: 1, b: 1 }, '`screens.sale` must be a boolean'],
    [{ c: 1, b: 1, s: 0, m: 'yes' }, '`screens.consumption` must be a boolean'],
  ])('requires all four screen flags in sc %j', (sc, message) => {
    expect(failure(() => parse({ v: 1, t: 'tok', sc })).message).toBe(message);
  });

  it('reads an object with a token and a full-form base URL as the full form', () => {
    expect(failure(() => parse({ version: 1, t: 'tok', apiBaseUrl: 'https://a' })).message).toBe('`apiToken` is required');
  });

  it('reads an object whose t is not a text as the full form', () => {
    expect(failure(() => parse({ v: 1, t: 5 })).message).toBe('Missing numeric `version`');
  });

  it('turns a printer given without a name into a validation failure', () => {
    expect(failure(() => parse({ v: 1, t: 'tok', pr: { w: 62 } })).message).toBe('`printer.name` must be a string');
  });
});

describe('applyProvisioningPayload', () => {
  const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null') as { state: Record<string, unknown>; version: number };

  it('writes every member into the stores and persists them', async () => {
    useSettingsStore.getState().setPrintEnabled(false);
    await applyProvisioningPayload({
      ...BASE, pin: '1234', kioskOnLaunch: true, scannerTimeoutMs: 80, scannerEnabled: false,
      printer: { name: 'QL-820', widthMm: 62, heightMm: 29 }, language: 'en', theme: 'dark', autoLogoutMinutes: 5,
      soundEnabled: false, initialRentalStatus: 'ongoing', autoSplitConsumptionFromRental: false, searchSynonyms: 'a: b',
      screens: { cockpit: false, bulkReturn: false, sale: false, consumption: true },
    });
    expect(useConfigStore.getState()).toMatchObject({ apiBaseUrl: BASE.apiBaseUrl, apiToken: 'tok-123', pin: '1234', isConfigured: true });
    expect(useSettingsStore.getState()).toMatchObject({
      scannerTimeout: 80, printerName: 'QL-820', printEnabled: true, labelWidthMm: 62, labelHeightMm: 29, language: 'en',
      theme: 'dark', autoLogoutMinutes: 5, soundEnabled: false, initialRentalStatus: 'ongoing',
      autoSplitConsumptionFromRental: false, searchSynonyms: 'a: b', showCockpitNav: false, showBulkReturnNav: false,
      showSaleMode: false, showConsumptionMode: true,
    });
    expect(useAppStore.getState()).toMatchObject({ scannerEnabled: false, isKioskMode: true });
    expect(i18n.language).toBe('en');
    expect(stored(CONFIG_STORAGE_KEY)).toEqual({
      state: { apiBaseUrl: BASE.apiBaseUrl, apiToken: 'tok-123', pin: '1234', isConfigured: true },
      version: 4,
    });
    expect(stored(SETTINGS_STORAGE_KEY).state).toMatchObject({ language: 'en', printerName: 'QL-820' });
  });

  it('changes only what the payload names', async () => {
    useConfigStore.getState().setPin('9999');
    await applyProvisioningPayload({ ...BASE, screens: { cockpit: false } });
    expect(useConfigStore.getState().pin).toBe('9999');
    expect(useSettingsStore.getState()).toMatchObject({ showCockpitNav: false, showBulkReturnNav: true, showSaleMode: true, showConsumptionMode: false, labelWidthMm: 90 });
  });

  it('clears the PIN with an empty one', async () => {
    useConfigStore.getState().setPin('1234');
    await applyProvisioningPayload({ ...BASE, pin: '' });
    expect(useConfigStore.getState().pin).toBe('');
  });

  it.each<[unknown, boolean]>([
    [true, true], [1, true], ['yes', true], [{}, true],
    [false, false], [null, false], [0, false], ['', false], [undefined, false],
  ])('kioskOnLaunch %j turns kiosk mode on: %s', async (kioskOnLaunch, on) => {
    await applyProvisioningPayload({ ...BASE, kioskOnLaunch } as ProvisioningPayload);
    expect(useAppStore.getState().isKioskMode).toBe(on);
  });

  it('never turns kiosk mode off', async () => {
    useAppStore.getState().setKioskMode(true);
    await applyProvisioningPayload({ ...BASE, kioskOnLaunch: false });
    expect(useAppStore.getState().isKioskMode).toBe(true);
  });

  it('switches every text to German with the language "de", and stores it for the next start', async () => {
    await applyProvisioningPayload({ ...BASE, language: 'de' });
    expect(i18n.t('setup.provisioning.applied')).toBe('Konfiguration angewendet – Sie können speichern.');
    expect(stored(SETTINGS_STORAGE_KEY).state).toMatchObject({ language: 'de' });
  });

  it('resolves once a language chosen for the first time speaks, so the notice after it does too', async () => {
    // A kiosk that never loaded English, whose catalog arrives late.
    vi.resetModules();
    vi.doMock('../i18n/en', async (importOriginal) => {
      await new Promise((resolve) => setTimeout(resolve, 200));
      return importOriginal();
    });
    try {
      const fresh = { ...(await import('./provisioning')), ...(await import('../i18n/i18n')) };
      fresh.initI18n('fr');
      await fresh.applyProvisioningPayload({ ...BASE, language: 'en' });
      expect(fresh.t('setup.provisioning.applied')).toBe('Configuration applied — you can save.');
    } finally {
      vi.doUnmock('../i18n/en');
    }
  });
});

describe('provisioning file at start', () => {
  let host: FakeHost | undefined;
  let fileText: string | null;
  let warn: ReturnType<typeof vi.spyOn>;
  let info: ReturnType<typeof vi.spyOn>;
  const navigate = vi.fn<(path: string) => void>();

  function hostWith(overrides: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
    host = installFakeHost({
      provisioning_read: () => fileText,
      provisioning_consume: () => null,
      ...overrides,
    });
    return host;
  }

  beforeEach(() => {
    fileText = JSON.stringify({ ...BASE, pin: '2468' });
    navigate.mockReset();
    warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
  });

  afterEach(() => {
    host?.uninstall();
    host = undefined;
  });

  it('applies a valid file, deletes it and goes to "/"', async () => {
    const fake = hostWith();
    await applyProvisioningFileAtStart(navigate);
    expect(fake.names()).toEqual(['provisioning_read', 'provisioning_consume']);
    expect(useConfigStore.getState()).toMatchObject({ isConfigured: true, pin: '2468' });
    expect(info).toHaveBeenCalledWith('[provisioning] applied provisioning.json on boot');
    expect(navigate).toHaveBeenCalledWith('/');
  });

  it('leaves a configured kiosk and its file alone', async () => {
    useConfigStore.setState({ isConfigured: true });
    const fake = hostWith();
    await applyProvisioningFileAtStart(navigate);
    expect(fake.calls).toEqual([]);
    expect(navigate).not.toHaveBeenCalled();
  });

  it('does nothing outside the host', async () => {
    await applyProvisioningFileAtStart(navigate);
    expect(useConfigStore.getState().isConfigured).toBe(false);
    expect(navigate).not.toHaveBeenCalled();
  });

  it.each([null, ''])('treats %j from the host as no file', async (text) => {
    fileText = text;
    const fake = hostWith();
    await applyProvisioningFileAtStart(navigate);
    expect(fake.names()).toEqual(['provisioning_read']);
    expect(warn).not.toHaveBeenCalled();
  });

  it.each([
    ['a compact object', JSON.stringify({ v: 1, t: 'tok' }), 'Missing numeric `version`', 'invalid_shape'],
    ['the prefixed form', qr(BASE), 'provisioning.json is not valid JSON: ', 'invalid_json'],
    ['a byte-order mark', `\uFEFF${JSON.stringify(BASE)}`, 'provisioning.json is not valid JSON: ', 'invalid_json'],
  ])('logs and keeps a file holding %s', async (_label, text, message, code) => {
    fileText = text;
    const fake = hostWith();
    await applyProvisioningFileAtStart(navigate);
    expect(fake.names()).toEqual(['provisioning_read']);
    expect(warn).toHaveBeenCalledWith('[provisioning] failed to apply provisioning.json:', expect.objectContaining({ code }));
    expect((warn.mock.calls[0][1] as Error).message.startsWith(message)).toBe(true);
    expect(useConfigStore.getState().isConfigured).toBe(false);
    expect(navigate).not.toHaveBeenCalled();
  });

  it('reports a failing read as io_error', async () => {
    hostWith({ provisioning_read: () => { throw new Error('permission denied'); } });
    await applyProvisioningFileAtStart(navigate);
    expect(warn).toHaveBeenCalledWith(
      '[provisioning] failed to apply provisioning.json:',
      expect.objectContaining({ code: 'io_error', message: 'Failed to read provisioning file: permission denied' }),
    );
  });

  it('goes on when the file cannot be deleted', async () => {
    hostWith({ provisioning_consume: () => { throw new Error('read-only'); } });
    await applyProvisioningFileAtStart(navigate);
    expect(warn).toHaveBeenCalledWith('[provisioning] failed to delete provisioning.json:', expect.objectContaining({ message: 'read-only' }));
    expect(navigate).toHaveBeenCalledWith('/');
  });
});

describe('maskToken', () => {
  it.each([
    ['', '••••'],
    ['12345678', '••••'],
    ['123456789', '1234…6789 (9 chars)'],
    ['abcd'.repeat(10), 'abcd…abcd (40 chars)'],
  ])('masks %j as %j', (token, mask) => {
    expect(maskToken(token)).toBe(mask);
  });
});
