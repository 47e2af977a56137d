import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { APP_STORAGE_KEY } from './storage-keys';
import { mergeRestored, persistedJsonStorage, reportRestoreFailure } from './persist-options';

export type AppState = {
  scannerEnabled: boolean;
  isOnline: boolean;
  isKioskMode: boolean;
  setScannerEnabled: (enabled: boolean) => void;
  setIsOnline: (online: boolean) => void;
  setKioskMode: (on: boolean) => void;
};

type PersistedApp = Pick<AppState, 'scannerEnabled'>;

function browserOnline(): boolean {
  return typeof navigator === 'undefined' ? true : navigator.onLine !== false;
}

export const useAppStore = create<AppState>()(
  persist<AppState, [], [], PersistedApp>(
    (set) => ({
      scannerEnabled: true,
      isOnline: browserOnline(),
      // Every run starts windowed; kiosk mode is never persisted.
      isKioskMode: false,
      setScannerEnabled: (scannerEnabled) => set({ scannerEnabled }),
      setIsOnline: (isOnline) => set({ isOnline }),
      setKioskMode: (isKioskMode) => set({ isKioskMode }),
    }),
    {
      name: APP_STORAGE_KEY,
      version: 0,
      storage: persistedJsonStorage<PersistedApp>(),
      partialize: (s): PersistedApp => ({ scannerEnabled: s.scannerEnabled }),
      merge: mergeRestored,
      onRehydrateStorage: reportRestoreFailure(APP_STORAGE_KEY),
    },
  ),
);
