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

type PersistedApp = Pick<AppState, 'scannerEnabled' | 'isKioskMode'>;

function browserOnline(): boolean {
  return typeof navigator === 'undefined' ? true : navigator.onLine !== false;
}

export const useAppStore = create<AppState>()(
  persist<AppState, [], [], PersistedApp>(
    (set) => ({
      scannerEnabled: true,
      isOnline: browserOnline(),
      // Kept across restarts and reloads: a kiosk left locked comes back
      // locked, fullscreen and behind the PIN, instead of open to anyone.
      isKioskMode: false,
      setScannerEnabled: (scannerEnabled) => set({ scannerEnabled }),
      setIsOnline: (isOnline) => set({ isOnline }),
      setKioskMode: (isKioskMode) => set({ isKioskMode }),
    }),
    {
      name: APP_STORAGE_KEY,
      version: 0,
      storage: persistedJsonStorage<PersistedApp>(),
      partialize: (s): PersistedApp => ({ scannerEnabled: s.scannerEnabled, isKioskMode: s.isKioskMode }),
      merge: mergeRestored,
      onRehydrateStorage: reportRestoreFailure(APP_STORAGE_KEY),
    },
  ),
);
