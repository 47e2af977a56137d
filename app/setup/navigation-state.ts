/** Navigation state of the settings button: the setup screen then offers a way back. */
export const FROM_SETTINGS_STATE = { from: 'settings' } as const;
