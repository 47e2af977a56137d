import { getApiClient } from './api-client';
import { AddressRefusedError, describeError, isRequestFailure } from './errors';
import type { ConnectionTestResult } from './types';

export const CONNECTION_TEST_TIMEOUT_MS = 5000;

// These messages are French in both languages, as the setup screen shows them.
const INVALID_TOKEN = (status: number) => `Jeton invalide ou expiré (HTTP ${status}).`;
const SERVER_ERROR = (status: number) => `Erreur serveur (HTTP ${status}).`;
const UNREACHABLE = "Serveur injoignable — vérifiez l'URL et votre connexion.";
const UNKNOWN = 'Erreur inconnue.';

/**
 * GET /renters?per_page=1 with a short time-out. Never fails; a 401 here does
 * not send the kiosk to the setup screen.
 */
export async function testConnection(): Promise<ConnectionTestResult> {
  try {
    const reply = await getApiClient().get('/renters', {
      params: { per_page: 1 },
      timeout: CONNECTION_TEST_TIMEOUT_MS,
    });
    return { ok: true, reachable: true, status: reply.status };
  } catch (error) {
    if (error instanceof AddressRefusedError) return { ok: false, reachable: false, message: describeError(error) };
    if (isRequestFailure(error)) {
      const status = error.response?.status;
      if (status === undefined) return { ok: false, reachable: false, message: UNREACHABLE };
      if (status === 401 || status === 403) return { ok: false, reachable: true, status, message: INVALID_TOKEN(status) };
      return { ok: false, reachable: true, status, message: SERVER_ERROR(status) };
    }
    const message = error instanceof Error && error.message !== '' ? error.message : UNKNOWN;
    return { ok: false, reachable: false, message };
  }
}
