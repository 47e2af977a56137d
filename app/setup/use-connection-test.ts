import { useCallback, useRef, useState } from 'react';
import { resetApiClient } from '../service/api-client';
import { testConnection } from '../service/connection-test';
import { type ConnectionSnapshot, useConfigStore } from '../config/config-store';

export type ConnectionTestState =
  | { status: 'idle' }
  | { status: 'testing' }
  | { status: 'success' }
  | { status: 'error'; message: string };

/**
 * Tries the form's URL and token through the stores (the API client reads
 * them there). A success keeps them; a failure puts the previous ones back —
 * and leaves a kiosk that was unconfigured unconfigured, so that a failed
 * first test cannot send a reload to the cockpit without a working token.
 */
export function useConnectionTest() {
  const [state, setState] = useState<ConnectionTestState>({ status: 'idle' });
  // Bumped when the configuration is written by other means (save, payload)
  // while a test runs: its failure must not put the older values back over them.
  const generation = useRef(0);
  // Bumped when the URL or token in the form changes: a result that arrives
  // afterwards describes values no longer on screen and is not shown.
  const shown = useRef(0);

  const run = useCallback(async (apiBaseUrl: string, apiToken: string) => {
    const ticket = ++generation.current;
    const showing = ++shown.current;
    setState({ status: 'testing' });
    const before = useConfigStore.getState();
    const previous: ConnectionSnapshot = {
      apiBaseUrl: before.apiBaseUrl,
      apiToken: before.apiToken,
      isConfigured: before.isConfigured,
    };
    await before.configure(apiBaseUrl, apiToken);
    resetApiClient();
    const result = await testConnection();
    const current = showing === shown.current;
    if (result.ok) {
      setState(current ? { status: 'success' } : { status: 'idle' });
      return;
    }
    setState(current ? { status: 'error', message: result.message ?? '' } : { status: 'idle' });
    if (ticket !== generation.current) return;
    useConfigStore.getState().restoreConnection(previous);
    resetApiClient();
  }, []);

  const supersede = useCallback(() => {
    generation.current += 1;
  }, []);

  /**
   * The form's URL or token changed: the shown result no longer applies. A
   * test still running keeps its spinner (a second test must not start over
   * it) and ends without a result.
   */
  const clear = useCallback(() => {
    shown.current += 1;
    setState((s) => (s.status === 'testing' ? s : { status: 'idle' }));
  }, []);

  return { state, run, supersede, clear };
}
