import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { changeLanguage, loadCatalog, withCatalog, type CatalogLanguage } from '../i18n/i18n';
import { SETTINGS_STORAGE_KEY } from './storage-keys';
import { dataFields, mergeRestored, persistedJsonStorage, reportRestoreFailure } from './persist-options';

export type Language = CatalogLanguage;
export type Theme = 'light' | 'dark' | 'system';
export type InitialRentalStatus = 'in_treatment' | 'ongoing';

export type Settings = {
  language: Language;
  scannerTimeout: number;
  autoLogoutMinutes: number;
  initialRentalStatus: InitialRentalStatus;
  autoSplitConsumptionFromRental: boolean;
  searchSynonyms: string;
  theme: Theme;
  printEnabled: boolean;
  labelWidthMm: number;
  labelHeightMm: number;
  printerName: string;
  soundEnabled: boolean;
  showCockpitNav: boolean;
  showBulkReturnNav: boolean;
  showSaleMode: boolean;
  showConsumptionMode: boolean;
};

export type SettingsState = Settings & {
  /** Resolves once the texts are in the new language (or stay French when its catalog cannot load). */
  setLanguage: (language: Language) => Promise<void>;
  setScannerTimeout: (ms: number) => void;
  setAutoLogoutMinutes: (minutes: number) => void;
  setInitialRentalStatus: (status: InitialRentalStatus) => void;
  setAutoSplitConsumptionFromRental: (on: boolean) => void;
  setSearchSynonyms: (text: string) => void;
  setTheme: (theme: Theme) => void;
  setPrintEnabled: (on: boolean) => void;
  setLabelWidthMm: (mm: number) => void;
  setLabelHeightMm: (mm: number) => void;
  setPrinterName: (name: string) => void;
  setSoundEnabled: (on: boolean) => void;
  setShowCockpitNav: (on: boolean) => void;
  setShowBulkReturnNav: (on: boolean) => void;
  setShowSaleMode: (on: boolean) => void;
  setShowConsumptionMode: (on: boolean) => void;
};

export const DEFAULT_SETTINGS: Settings = {
  language: 'fr',
  scannerTimeout: 100,
  autoLogoutMinutes: 15,
  initialRentalStatus: 'in_treatment',
  autoSplitConsumptionFromRental: true,
  searchSynonyms: '',
  theme: 'system',
  printEnabled: true,
  labelWidthMm: 90,
  labelHeightMm: 29,
  printerName: '',
  soundEnabled: true,
  showCockpitNav: true,
  showBulkReturnNav: true,
  showSaleMode: true,
  showConsumptionMode: false,
};

export const useSettingsStore = create<SettingsState>()(
  persist<SettingsState, [], [], Partial<SettingsState>>(
    (set) => ({
      ...DEFAULT_SETTINGS,
      setLanguage: (language) => {
        // Catalogs first (loaded when first chosen), so every screen redraws
        // in the new language at once.
        withCatalog(language, () => {
          changeLanguage(language);
          set({ language });
        });
        // The same load, settled after the switch above was made.
        return loadCatalog(language);
      },
      setScannerTimeout: (scannerTimeout) => set({ scannerTimeout }),
      setAutoLogoutMinutes: (autoLogoutMinutes) => set({ autoLogoutMinutes }),
      setInitialRentalStatus: (initialRentalStatus) => set({ initialRentalStatus }),
      setAutoSplitConsumptionFromRental: (autoSplitConsumptionFromRental) => set({ autoSplitConsumptionFromRental }),
      setSearchSynonyms: (searchSynonyms) => set({ searchSynonyms }),
      setTheme: (theme) => set({ theme }),
      setPrintEnabled: (printEnabled) => set({ printEnabled }),
      setLabelWidthMm: (labelWidthMm) => set({ labelWidthMm }),
      setLabelHeightMm: (labelHeightMm) => set({ labelHeightMm }),
      setPrinterName: (printerName) => set({ printerName }),
      setSoundEnabled: (soundEnabled) => set({ soundEnabled }),
      setShowCockpitNav: (showCockpitNav) => set({ showCockpitNav }),
      setShowBulkReturnNav: (showBulkReturnNav) => set({ showBulkReturnNav }),
      setShowSaleMode: (showSaleMode) => set({ showSaleMode }),
      setShowConsumptionMode: (showConsumptionMode) => set({ showConsumptionMode }),
    }),
    {
      name: SETTINGS_STORAGE_KEY,
      version: 0,
      storage: persistedJsonStorage<Partial<SettingsState>>(),
      partialize: dataFields,
      merge: mergeRestored,
      onRehydrateStorage: reportRestoreFailure(SETTINGS_STORAGE_KEY),
    },
  ),
);
