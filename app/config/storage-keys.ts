// Every local-storage key the kiosk application uses. The page origin
// (ledrona://localhost) keys this storage, so these names must never change.

export const CONFIG_STORAGE_KEY = 'ledrona-kiosk-config';
export const SETTINGS_STORAGE_KEY = 'ledrona-kiosk-settings-storage';
export const APP_STORAGE_KEY = 'ledrona-kiosk-app-storage';
export const ACTIVITY_STORAGE_KEY = 'ledrona-kiosk-activity-storage';
export const QUERY_CACHE_STORAGE_KEY = 'ledrona-kiosk:query-cache';
export const WORK_STORAGE_KEY = 'ledrona-kiosk-work-storage';
