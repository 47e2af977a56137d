import { invoke, isHost } from '../host-bridge';
import { DEFAULT_API_BASE_URL, useConfigStore } from './config-store';
import { useSettingsStore, type InitialRentalStatus, type Language, type Theme } from './settings-store';
import { useAppStore } from './app-store';
import { isRecord } from '../lib/is-record';
import { isCatalogLanguage } from '../i18n/i18n';
import { errorMessage } from '../lib/error-message';

export const PROVISIONING_PREFIX = 'LDR-CFG:';

export type ProvisioningErrorCode = 'invalid_shape' | 'unsupported_version' | 'invalid_qr' | 'invalid_json' | 'io_error';

export class ProvisioningError extends Error {
  override readonly name = 'ProvisioningError';
  readonly code: ProvisioningErrorCode;

  constructor(message: string, code: ProvisioningErrorCode) {
    super(message);
    this.code = code;
  }
}

export type ScreenKey = 'cockpit' | 'bulkReturn' | 'sale' | 'consumption';
const SCREEN_KEYS: readonly ScreenKey[] = ['cockpit', 'bulkReturn', 'sale', 'consumption'];

export type ProvisioningPayload = {
  version: 1;
  apiBaseUrl: string;
  apiToken: string;
  pin?: string;
  /** Not validated: any value but false, null, 0 and "" turns kiosk mode on. */
  kioskOnLaunch?: unknown;
  /** Not validated; applied as given. */
  scannerTimeoutMs?: number;
  scannerEnabled?: boolean;
  /** `widthMm` and `heightMm` are not validated; applied as given. */
  printer?: { name: string; widthMm?: number; heightMm?: number };
  language?: Language;
  theme?: Theme;
  autoLogoutMinutes?: number;
  soundEnabled?: boolean;
  initialRentalStatus?: InitialRentalStatus;
  autoSplitConsumptionFromRental?: boolean;
  searchSynonyms?: string;
  screens?: Partial<Record<ScreenKey, boolean>>;
};

type JsonObject = Record<string, unknown>;

function has(obj: JsonObject, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(obj, key);
}


/** The "on" values of a loose flag: anything but false, null, 0 and "". */
export function isFlagSet(value: unknown): boolean {
  return value !== undefined && value !== false && value !== null && value !== 0 && value !== '';
}

/** Compact flag rule: booleans stay, 1 and 0 become booleans, the rest is dropped. */
function compactFlag(value: unknown): boolean | undefined {
  if (value === true || value === 1) return true;
  if (value === false || value === 0) return false;
  return undefined;
}

function isCompact(obj: unknown): obj is JsonObject {
  return isRecord(obj) && !has(obj, 'apiToken') && !has(obj, 'apiBaseUrl') && typeof obj.t === 'string';
}

/** Expands the short keys used to keep configuration QR codes small. */
export function expandCompactPayload(c: JsonObject): JsonObject {
  const out: JsonObject = {};
  const copy = (from: string, to: string) => {
    if (has(c, from)) out[to] = c[from];
  };
  const flag = (from: string, to: string) => {
    const value = compactFlag(c[from]);
    if (value !== undefined) out[to] = value;
  };

  copy('v', 'version');
  out.apiBaseUrl = c.u === undefined || c.u === null ? DEFAULT_API_BASE_URL : c.u;
  copy('t', 'apiToken');
  copy('p', 'pin');
  flag('k', 'kioskOnLaunch');
  copy('sm', 'scannerTimeoutMs');
  flag('se', 'scannerEnabled');
  if (isFlagSet(c.pr)) {
    const pr: JsonObject = isRecord(c.pr) ? c.pr : {};
    const printer: JsonObject = {};
    if (has(pr, 'n')) printer.name = pr.n;
    if (has(pr, 'w')) printer.widthMm = pr.w;
    if (has(pr, 'h')) printer.heightMm = pr.h;
    out.printer = printer;
  }
  copy('l', 'language');
  if (has(c, 'th')) out.theme = c.th === 'l' ? 'light' : c.th === 'd' ? 'dark' : 'system';
  copy('ao', 'autoLogoutMinutes');
  flag('so', 'soundEnabled');
  if (has(c, 'ir')) out.initialRentalStatus = c.ir === 'o' ? 'ongoing' : 'in_treatment';
  flag('as', 'autoSplitConsumptionFromRental');
  copy('sy', 'searchSynonyms');
  if (isFlagSet(c.sc)) {
    const sc: JsonObject = isRecord(c.sc) ? c.sc : {};
    // All four members always exist; a missing one fails validation by name.
    out.screens = {
      cockpit: compactFlag(sc.c),
      bulkReturn: compactFlag(sc.b),
      sale: compactFlag(sc.s),
      consumption: compactFlag(sc.m),
    };
  }
  return out;
}

const shape = (message: string) => new ProvisioningError(message, 'invalid_shape');

/** Checks a full-form object; the first failing rule is reported. */
export function validateProvisioningPayload(obj: unknown): ProvisioningPayload {
  if (!isRecord(obj)) throw shape('Payload must be a JSON object');
  if (typeof obj.version !== 'number') throw shape('Missing numeric `version`');
  if (obj.version !== 1) {
    throw new ProvisioningError(`Unsupported provisioning version ${obj.version} (expected 1)`, 'unsupported_version');
  }
  if (typeof obj.apiBaseUrl !== 'string' || !obj.apiBaseUrl.startsWith('http')) {
    throw shape('`apiBaseUrl` must be an http(s) URL');
  }
  if (typeof obj.apiToken !== 'string' || obj.apiToken === '') throw shape('`apiToken` is required');
  if (has(obj, 'pin') && (typeof obj.pin !== 'string' || !/^\d{0,8}$/.test(obj.pin))) {
    throw shape('`pin` must be a numeric string');
  }
  if (has(obj, 'language') && !isCatalogLanguage(obj.language)) {
    throw shape('`language` must be "fr", "en" or "de"');
  }
  if (has(obj, 'theme') && obj.theme !== 'light' && obj.theme !== 'dark' && obj.theme !== 'system') {
    throw shape('`theme` must be "light", "dark", or "system"');
  }
  if (has(obj, 'autoLogoutMinutes') && (typeof obj.autoLogoutMinutes !== 'number' || obj.autoLogoutMinutes < 0)) {
    throw shape('`autoLogoutMinutes` must be a non-negative number');
  }
  for (const key of ['scannerEnabled', 'soundEnabled', 'autoSplitConsumptionFromRental']) {
    if (has(obj, key) && typeof obj[key] !== 'boolean') throw shape(`\`${key}\` must be a boolean`);
  }
  if (has(obj, 'initialRentalStatus') && obj.initialRentalStatus !== 'in_treatment' && obj.initialRentalStatus !== 'ongoing') {
    throw shape('`initialRentalStatus` must be "in_treatment" or "ongoing"');
  }
  if (has(obj, 'searchSynonyms') && typeof obj.searchSynonyms !== 'string') {
    throw shape('`searchSynonyms` must be a string');
  }
  if (has(obj, 'printer') && !(isRecord(obj.printer) && typeof obj.printer.name === 'string')) {
    throw shape('`printer.name` must be a string');
  }
  if (has(obj, 'screens')) {
    const screens = obj.screens;
    if (!isRecord(screens)) throw shape('`screens` must be an object');
    for (const [key, value] of Object.entries(screens)) {
      if (!(SCREEN_KEYS as readonly string[]).includes(key)) throw shape(`Unknown screen key "${key}"`);
      if (typeof value !== 'boolean') throw shape(`\`screens.${key}\` must be a boolean`);
    }
  }
  return obj as ProvisioningPayload;
}

function fromParsedObject(parsed: unknown): ProvisioningPayload {
  return validateProvisioningPayload(isCompact(parsed) ? expandCompactPayload(parsed) : parsed);
}

function decodeBase64Url(encoded: string): string {
  let b64 = encoded.replace(/-/g, '+').replace(/_/g, '/');
  while (b64.length % 4 !== 0) b64 += '=';
  let binary: string;
  try {
    binary = atob(b64);
  } catch (error) {
    throw new ProvisioningError(`Invalid base64 payload: ${errorMessage(error)}`, 'invalid_qr');
  }
  const bytes = Uint8Array.from(binary, (ch) => ch.charCodeAt(0));
  return new TextDecoder('utf-8').decode(bytes);
}

/** Parses pasted, dropped or scanned text: raw JSON or "LDR-CFG:1:<base64url>". */
export function parseProvisioningPayload(text: string): ProvisioningPayload {
  const trimmed = text.trim();
  if (trimmed === '') throw new ProvisioningError('Empty payload', 'invalid_qr');

  if (trimmed.startsWith('{')) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(trimmed);
    } catch (error) {
      throw new ProvisioningError(`Invalid JSON: ${errorMessage(error)}`, 'invalid_json');
    }
    return fromParsedObject(parsed);
  }

  if (!trimmed.startsWith(PROVISIONING_PREFIX)) {
    throw new ProvisioningError(`Expected payload to start with "${PROVISIONING_PREFIX}"`, 'invalid_qr');
  }
  const rest = trimmed.slice(PROVISIONING_PREFIX.length);
  const colon = rest.indexOf(':');
  if (colon < 0) throw new ProvisioningError('Malformed QR: missing version separator', 'invalid_qr');
  const versionText = rest.slice(0, colon);
  if (!/^\d+$/.test(versionText.trim()) || Number(versionText.trim()) !== 1) {
    throw new ProvisioningError(`Unsupported QR version ${versionText}`, 'unsupported_version');
  }
  const json = decodeBase64Url(rest.slice(colon + 1));
  let parsed: unknown;
  try {
    parsed = JSON.parse(json);
  } catch (error) {
    throw new ProvisioningError(`Invalid JSON in QR: ${errorMessage(error)}`, 'invalid_json');
  }
  return fromParsedObject(parsed);
}

/** Writes a validated payload into the stores; each setter persists its store. Resolves once the language is switched. */
export async function applyProvisioningPayload(payload: ProvisioningPayload): Promise<void> {
  const config = useConfigStore.getState();
  await config.configure(payload.apiBaseUrl, payload.apiToken);
  if (payload.pin !== undefined) config.setPin(payload.pin);

  const settings = useSettingsStore.getState();
  if (payload.scannerTimeoutMs !== undefined) settings.setScannerTimeout(payload.scannerTimeoutMs);
  const languageSwitch = payload.language === undefined ? undefined : settings.setLanguage(payload.language);
  if (payload.theme !== undefined) settings.setTheme(payload.theme);
  if (payload.autoLogoutMinutes !== undefined) settings.setAutoLogoutMinutes(payload.autoLogoutMinutes);
  if (payload.soundEnabled !== undefined) settings.setSoundEnabled(payload.soundEnabled);
  if (payload.initialRentalStatus !== undefined) settings.setInitialRentalStatus(payload.initialRentalStatus);
  if (payload.autoSplitConsumptionFromRental !== undefined) {
    settings.setAutoSplitConsumptionFromRental(payload.autoSplitConsumptionFromRental);
  }
  if (payload.searchSynonyms !== undefined) settings.setSearchSynonyms(payload.searchSynonyms);
  if (payload.printer !== undefined) {
    settings.setPrinterName(payload.printer.name);
    settings.setPrintEnabled(true);
    if (payload.printer.widthMm !== undefined) settings.setLabelWidthMm(payload.printer.widthMm);
    if (payload.printer.heightMm !== undefined) settings.setLabelHeightMm(payload.printer.heightMm);
  }
  const screens = payload.screens;
  if (screens !== undefined) {
    if (screens.cockpit !== undefined) settings.setShowCockpitNav(screens.cockpit);
    if (screens.bulkReturn !== undefined) settings.setShowBulkReturnNav(screens.bulkReturn);
    if (screens.sale !== undefined) settings.setShowSaleMode(screens.sale);
    if (screens.consumption !== undefined) settings.setShowConsumptionMode(screens.consumption);
  }

  const app = useAppStore.getState();
  if (payload.scannerEnabled !== undefined) app.setScannerEnabled(payload.scannerEnabled);
  // A false or absent flag leaves kiosk mode as it is.
  if (isFlagSet(payload.kioskOnLaunch)) app.setKioskMode(true);
  // Whatever the caller says next is said in the payload's language.
  await languageSwitch;
}

/**
 * Reads provisioning.json through the host. Null when there is none (or
 * outside the host). The file takes the full form only.
 */
export async function readProvisioningFile(): Promise<ProvisioningPayload | null> {
  if (!isHost()) return null;
  let text: unknown;
  try {
    text = await invoke<string | null>('provisioning_read');
  } catch (error) {
    throw new ProvisioningError(`Failed to read provisioning file: ${errorMessage(error)}`, 'io_error');
  }
  if (typeof text !== 'string' || text === '') return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    throw new ProvisioningError(`provisioning.json is not valid JSON: ${errorMessage(error)}`, 'invalid_json');
  }
  return validateProvisioningPayload(parsed);
}

/** Deletes provisioning.json; a failure is logged, never thrown. */
export async function consumeProvisioningFile(): Promise<void> {
  if (!isHost()) return;
  try {
    await invoke<null>('provisioning_consume');
  } catch (error) {
    console.warn('[provisioning] failed to delete provisioning.json:', error);
  }
}

/**
 * Start-up step once the token restore has finished: an unconfigured kiosk
 * takes its configuration from provisioning.json, which is deleted only after
 * a successful apply.
 */
export async function applyProvisioningFileAtStart(navigate: (path: string) => void): Promise<void> {
  if (useConfigStore.getState().isConfigured) return;
  try {
    const payload = await readProvisioningFile();
    if (payload === null) return;
    await applyProvisioningPayload(payload);
  } catch (error) {
    console.warn('[provisioning] failed to apply provisioning.json:', error);
    return;
  }
  await consumeProvisioningFile();
  console.info('[provisioning] applied provisioning.json on boot');
  navigate('/');
}

/** The token as the confirmation dialog shows it. */
export function maskToken(token: string): string {
  const chars = Array.from(token);
  if (chars.length <= 8) return '••••';
  return `${chars.slice(0, 4).join('')}…${chars.slice(-4).join('')} (${chars.length} chars)`;
}
