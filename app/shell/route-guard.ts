import { redirect } from 'react-router';
import { useConfigStore } from '../config/config-store';

/** Loader of every route but "/setup": an unconfigured kiosk stays on the setup screen. */
export function requireConfigured(): Response | null {
  return useConfigStore.getState().isConfigured ? null : redirect('/setup');
}
