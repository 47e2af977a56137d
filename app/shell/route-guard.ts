import { redirect } from 'react-router';
import { useConfigStore } from '../config/config-store';

/** Loader of every route but "/setup": an unconfigured kiosk stays on the setup screen. */
export function requireConfigured(): Response | null {
  return useConfigStore.getState().isConfigured ? null : redirect('/setup');
}

/**
 * Loader of "/", which has no screen: it forwards by isConfigured before
 * anything renders, so the first screen's code starts loading at once.
 */
export function forwardFromRoot(): Response {
  return redirect(useConfigStore.getState().isConfigured ? '/cockpit' : '/setup');
}
