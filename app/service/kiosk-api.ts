import { getApiClient } from './api-client';
import { recordsOf, unexpectedReply, unwrapEnvelope } from './errors';
import { isRecord } from '../lib/is-record';
import { localCatalogue } from './offline/local-catalogue';
import { normalizeScanCode } from './scan-code';
import { writeKeyHeaders } from './write-key';
import type {
  BulkReturnEntry,
  BulkReturnReply,
  MovementKind,
  MovementLineInput,
  ReturnLineInput,
  ScanResult,
  SearchResult,
} from './types';

/** POST /kiosk/scan with the normalised code. */
export async function scanCode(code: string): Promise<ScanResult> {
  const reply = await getApiClient().post('/kiosk/scan', { code: normalizeScanCode(code) });
  const result = unwrapEnvelope<unknown>(reply.data, 'found');
  if (!isRecord(result)) throw unexpectedReply();
  localCatalogue.rememberScan(result as ScanResult);
  return result as ScanResult;
}

/** GET /kiosk/search; an empty or blank text asks for everything ("*"). */
export async function searchItems(text: string, limit = 10): Promise<SearchResult[]> {
  const q = text.trim() === '' ? '*' : text.trim();
  const reply = await getApiClient().get('/kiosk/search', { params: { q, limit } });
  const body = unwrapEnvelope<unknown>(reply.data, 'results');
  const found = recordsOf<SearchResult>(isRecord(body) ? body.results : undefined, limit);
  localCatalogue.rememberSearchResults(found);
  return found;
}

/** POST /kiosk/bulk-return; `stock_movement_id` travels only when one was chosen. */
export async function bulkReturn(entries: BulkReturnEntry[]): Promise<BulkReturnReply> {
  const items = entries.map(({ item_id, returned_quantity, stock_movement_id }) =>
    stock_movement_id === undefined ? { item_id, returned_quantity } : { item_id, returned_quantity, stock_movement_id },
  );
  const reply = await getApiClient().post('/kiosk/bulk-return', { items });
  const result = unwrapEnvelope<unknown>(reply.data, 'results');
  if (!isRecord(result) || !Array.isArray(result.results)) throw unexpectedReply();
  return { ...result, results: recordsOf(result.results, items.length) } as BulkReturnReply;
}

/** The setting "in_treatment" is called "draft" on the wire. */
export function wireMovementStatus(status: string): string {
  return status === 'in_treatment' ? 'draft' : status;
}

export type MovementBody = {
  kind: MovementKind;
  renter_id: number | null;
  lines: MovementLineInput[];
  status: string;
};

/** The body of POST /kiosk/movements, also what the offline queue stores. */
export function movementBody(
  kind: MovementKind,
  renterId: number | null | undefined,
  lines: MovementLineInput[],
  status: string,
): MovementBody {
  return {
    kind,
    renter_id: renterId ?? null,
    lines: lines.map(({ item_id, quantity, item_variant_id }) =>
      item_variant_id === undefined || item_variant_id === null ? { item_id, quantity } : { item_id, quantity, item_variant_id },
    ),
    status: wireMovementStatus(status),
  };
}

/** Request options carrying the write's key, when it has one. */
function writeKeyOptions(writeKey: string | undefined) {
  return writeKey === undefined ? undefined : { headers: writeKeyHeaders(writeKey) };
}

export async function createMovement(
  kind: MovementKind,
  renterId: number | null | undefined,
  lines: MovementLineInput[],
  status: string,
  writeKey?: string,
): Promise<unknown> {
  const reply = await getApiClient().post('/kiosk/movements', movementBody(kind, renterId, lines, status), writeKeyOptions(writeKey));
  return reply.data;
}

/** The key of a movement in the return path: its uuid, or its id as text. */
export function movementKey(movement: { uuid?: string | null; id: number }): string {
  return movement.uuid ? movement.uuid : String(movement.id);
}

export function returnLinesPath(key: string): string {
  return `/kiosk/movements/${encodeURIComponent(key)}/return-lines`;
}

const RETURN_LINES_PATH = /^\/kiosk\/movements\/([^/]+)\/return-lines$/;

/** The rental key of a return path, or null for any other path. */
export function rentalKeyOfReturnPath(path: string): string | null {
  const match = RETURN_LINES_PATH.exec(path);
  if (!match?.[1]) return null;
  try {
    return decodeURIComponent(match[1]);
  } catch {
    return null;
  }
}

export async function returnMovementLines(key: string, lines: ReturnLineInput[], writeKey?: string): Promise<unknown> {
  const reply = await getApiClient().post(returnLinesPath(key), { lines }, writeKeyOptions(writeKey));
  return reply.data;
}
