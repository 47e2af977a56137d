import { useConfigStore } from '../config-store';
import type { ProvisioningPayload } from '../provisioning';
import { useSettingsStore, type InitialRentalStatus, type Theme } from '../settings-store';

export interface SetupForm {
  apiBaseUrl: string;
  apiToken: string;
  pin: string;
  printEnabled: boolean;
  printerName: string;
  labelWidthMm: number;
  labelHeightMm: number;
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
    labelWidthMm: s.labelWidthMm,
    labelHeightMm: s.labelHeightMm,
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
    if (p.printer.widthMm !== undefined) next.labelWidthMm = p.printer.widthMm;
    if (p.printer.heightMm !== undefined) next.labelHeightMm = p.printer.heightMm;
  }
  const screens = p.screens;
  if (screens?.cockpit !== undefined) next.showCockpitNav = screens.cockpit;
  if (screens?.bulkReturn !== undefined) next.showBulkReturnNav = screens.bulkReturn;
  if (screens?.sale !== undefined) next.showSaleMode = screens.sale;
  if (screens?.consumption !== undefined) next.showConsumptionMode = screens.consumption;
  return next;
}

/** Writes the form to the stores in the order the save defines. */
export async function saveForm(form: SetupForm, resetApiClient: () => void): Promise<void> {
  const config = useConfigStore.getState();
  await config.configure(form.apiBaseUrl, form.apiToken);
  config.setPin(form.pin);
  resetApiClient();
  const s = useSettingsStore.getState();
  s.setLabelWidthMm(form.labelWidthMm);
  s.setLabelHeightMm(form.labelHeightMm);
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
