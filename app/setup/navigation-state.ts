/** Navigation state of the settings button: the setup screen then offers a way back. */
export const FROM_SETTINGS_STATE = { from: 'settings' } as const;

/** Reached through the settings button, past the PIN when one is set. */
export function openedFromSettings(state: unknown): boolean {
  return typeof state === 'object' && state !== null && 'from' in state && state.from === FROM_SETTINGS_STATE.from;
}
