import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { invoke, isHost } from '../host-bridge';
import { CONFIG_STORAGE_KEY } from './storage-keys';
import { mergeRestored, persistedJsonStorage, reportRestoreFailure } from './persist-options';

export const DEFAULT_API_BASE_URL = 'https://app.ledrona.ch/api/v1';
export const LEGACY_API_HOST = 'api.ledrona.net';
export const CURRENT_API_HOST = 'app.ledrona.ch';
export const CONFIG_STORE_VERSION = 4;

/** Name of the secret that earlier installations kept the token under. */
export const API_TOKEN_SECRET = 'api_token';

export type PersistedConfig = {
  apiBaseUrl: string;
  apiToken: string;
  pin: string;
  isConfigured: boolean;
};

export type ConnectionSnapshot = Pick<PersistedConfig, 'apiBaseUrl' | 'apiToken' | 'isConfigured'>;

export type ConfigState = PersistedConfig & {
  isTokenHydrated: boolean;
  setApiBaseUrl: (url: string) => void;
  setPin: (pin: string) => void;
  setApiToken: (token: string) => Promise<void>;
  configure: (apiBaseUrl: string, apiToken: string) => Promise<void>;
  /** Puts back a connection remembered before a failed try, configured flag included. */
  restoreConnection: (previous: ConnectionSnapshot) => void;
  clearConfig: () => Promise<void>;
  loadApiTokenFromKeyring: () => Promise<void>;
};

/**
 * Entries written before version 1 may still point at the retired API host;
 * later versions changed nothing that needs rewriting.
 */
export function migrateConfig(persisted: unknown, version: number): PersistedConfig {
  const state = (typeof persisted === 'object' && persisted !== null ? persisted : {}) as PersistedConfig;
  if (version < 1 && typeof state.apiBaseUrl === 'string' && state.apiBaseUrl.includes(LEGACY_API_HOST)) {
    return { ...state, apiBaseUrl: state.apiBaseUrl.replace(LEGACY_API_HOST, CURRENT_API_HOST) };
  }
  return state;
}

async function secretDeleteQuietly(): Promise<void> {
  if (!isHost()) return;
  try {
    await invoke<null>('secret_delete', { key: API_TOKEN_SECRET });
  } catch {
    // The secret store is optional; a token that cannot be deleted is harmless here.
  }
}

async function secretGetQuietly(): Promise<string | null> {
  if (!isHost()) return null;
  try {
    const value = await invoke<unknown>('secret_get', { key: API_TOKEN_SECRET });
    return typeof value === 'string' && value !== '' ? value : null;
  } catch {
    return null;
  }
}

export const useConfigStore = create<ConfigState>()(
  persist<ConfigState, [], [], PersistedConfig>(
    (set, get) => ({
      apiBaseUrl: DEFAULT_API_BASE_URL,
      apiToken: '',
      pin: '',
      isConfigured: false,
      isTokenHydrated: false,

      setApiBaseUrl: (apiBaseUrl) => set({ apiBaseUrl }),
      setPin: (pin) => set({ pin }),
      setApiToken: async (apiToken) => {
        set({ apiToken });
      },
      configure: async (apiBaseUrl, apiToken) => {
        set({ apiBaseUrl, apiToken, isConfigured: true });
      },
      restoreConnection: ({ apiBaseUrl, apiToken, isConfigured }) => set({ apiBaseUrl, apiToken, isConfigured }),
      clearConfig: async () => {
        set({ apiBaseUrl: DEFAULT_API_BASE_URL, apiToken: '', pin: '', isConfigured: false });
        await secretDeleteQuietly();
      },
      loadApiTokenFromKeyring: async () => {
        try {
          if (get().apiToken !== '') return;
          // A token left in the secret store by an earlier installation moves
          // into the configuration entry; the kiosk never writes it back.
          const token = await secretGetQuietly();
          if (token === null) return;
          set({ apiToken: token });
          await secretDeleteQuietly();
        } finally {
          set({ isTokenHydrated: true });
        }
      },
    }),
    {
      name: CONFIG_STORAGE_KEY,
      version: CONFIG_STORE_VERSION,
      storage: persistedJsonStorage<PersistedConfig>(),
      partialize: (s): PersistedConfig => ({
        apiBaseUrl: s.apiBaseUrl,
        apiToken: s.apiToken,
        pin: s.pin,
        isConfigured: s.isConfigured,
      }),
      migrate: migrateConfig,
      merge: mergeRestored,
      onRehydrateStorage: reportRestoreFailure(CONFIG_STORAGE_KEY),
    },
  ),
);
