import { useConfigStore } from '../config/config-store';
import type { ProvisioningPayload } from '../config/provisioning';
import { useSettingsStore, type InitialRentalStatus, type Theme } from '../config/settings-store';
import { parseLabelSize } from './form-rules';

export interface SetupForm {
  apiBaseUrl: string;
  apiToken: string;
  pin: string;
  printEnabled: boolean;
  printerName: string;
  /** The label size fields as typed: checked on save, never rewritten while typing. */
  labelWidthMm: string;
  labelHeightMm: string;
  theme: Theme;
  initialRentalStatus: InitialRentalStatus;
  autoSplitConsumptionFromRental: boolean;
  searchSynonyms: string;
  showCockpitNav: boolean;
  showBulkReturnNav: boolean;
  showSaleMode: boolean;
  showConsumptionMode: boolean;
}

export function formFromStores(): SetupForm {
  const config = useConfigStore.getState();
  const s = useSettingsStore.getState();
  return {
    apiBaseUrl: config.apiBaseUrl,
    apiToken: config.apiToken,
    pin: config.pin,
    printEnabled: s.printEnabled,
    printerName: s.printerName,
    labelWidthMm: String(s.labelWidthMm),
    labelHeightMm: String(s.labelHeightMm),
    theme: s.theme,
    initialRentalStatus: s.initialRentalStatus,
    autoSplitConsumptionFromRental: s.autoSplitConsumptionFromRental,
    searchSynonyms: s.searchSynonyms,
    showCockpitNav: s.showCockpitNav,
    showBulkReturnNav: s.showBulkReturnNav,
    showSaleMode: s.showSaleMode,
    showConsumptionMode: s.showConsumptionMode,
  };
}

/** The form after an applied payload: its members replace the fields they name. */
export function formWithPayload(form: SetupForm, p: ProvisioningPayload): SetupForm {
  const next: SetupForm = { ...form, apiBaseUrl: p.apiBaseUrl, apiToken: p.apiToken };
  if (p.pin !== undefined) next.pin = p.pin;
  if (p.theme !== undefined) next.theme = p.theme;
  if (p.initialRentalStatus !== undefined) next.initialRentalStatus = p.initialRentalStatus;
  if (p.autoSplitConsumptionFromRental !== undefined) next.autoSplitConsumptionFromRental = p.autoSplitConsumptionFromRental;
  if (p.searchSynonyms !== undefined) next.searchSynonyms = p.searchSynonyms;
  if (p.printer !== undefined) {
    next.printEnabled = true;
    next.printerName = p.printer.name;
    if (p.printer.widthMm !== undefined) next.labelWidthMm = String(p.printer.widthMm);
    if (p.printer.heightMm !== undefined) next.labelHeightMm = String(p.printer.heightMm);
  }
  const screens = p.screens;
  if (screens?.cockpit !== undefined) next.showCockpitNav = screens.cockpit;
  if (screens?.bulkReturn !== undefined) next.showBulkReturnNav = screens.bulkReturn;
  if (screens?.sale !== undefined) next.showSaleMode = screens.sale;
  if (screens?.consumption !== undefined) next.showConsumptionMode = screens.consumption;
  return next;
}

export type LabelSizeName = 'labelWidthMm' | 'labelHeightMm';
export type LabelSizes = { labelWidthMm: number; labelHeightMm: number };

/**
 * The label sizes a save writes, or the first field that refuses. With
 * printing off the fields are hidden and cannot be corrected, so the stored
 * sizes are kept instead of being checked.
 */
export function labelSizesToSave(form: SetupForm): { sizes: LabelSizes } | { invalid: LabelSizeName } {
  if (!form.printEnabled) {
    const { labelWidthMm, labelHeightMm } = useSettingsStore.getState();
    return { sizes: { labelWidthMm, labelHeightMm } };
  }
  const labelWidthMm = parseLabelSize(form.labelWidthMm);
  if (labelWidthMm === null) return { invalid: 'labelWidthMm' };
  const labelHeightMm = parseLabelSize(form.labelHeightMm);
  if (labelHeightMm === null) return { invalid: 'labelHeightMm' };
  return { sizes: { labelWidthMm, labelHeightMm } };
}

/** Writes the form to the stores in the order the save defines. */
export async function saveForm(form: SetupForm, sizes: LabelSizes, resetApiClient: () => void): Promise<void> {
  const config = useConfigStore.getState();
  await config.configure(form.apiBaseUrl, form.apiToken);
  config.setPin(form.pin);
  resetApiClient();
  const s = useSettingsStore.getState();
  s.setLabelWidthMm(sizes.labelWidthMm);
  s.setLabelHeightMm(sizes.labelHeightMm);
  s.setPrintEnabled(form.printEnabled);
  s.setPrinterName(form.printerName);
  s.setTheme(form.theme);
  s.setInitialRentalStatus(form.initialRentalStatus);
  s.setAutoSplitConsumptionFromRental(form.autoSplitConsumptionFromRental);
  s.setSearchSynonyms(form.searchSynonyms);
  s.setShowCockpitNav(form.showCockpitNav);
  s.setShowBulkReturnNav(form.showBulkReturnNav);
  s.setShowSaleMode(form.showSaleMode);
  s.setShowConsumptionMode(form.showConsumptionMode);
}
