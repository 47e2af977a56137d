import { t } from '../i18n/i18n';
import { isRecord } from '../lib/is-record';
import type { MovementKind } from './types';

// What a write did, in the words of the person at the counter: kept with a
// queued write so that a refused one can be told back to a volunteer.

export type WorkKind = MovementKind | 'return';

/** One tool of a write: units lent or given back, and units declared lost. */
export type WorkLine = { name: string; quantity: number; lost?: number };

export type WorkSummary = { kind: WorkKind; renterName: string; lines: WorkLine[] };

const KINDS: readonly WorkKind[] = ['rental', 'sale', 'consumption', 'return'];

function isWorkLine(value: unknown): value is WorkLine {
  return isRecord(value) && typeof value.name === 'string' && typeof value.quantity === 'number';
}

export function isWorkSummary(value: unknown): value is WorkSummary {
  return (
    isRecord(value) &&
    KINDS.includes(value.kind as WorkKind) &&
    typeof value.renterName === 'string' &&
    Array.isArray(value.lines) &&
    value.lines.every(isWorkLine)
  );
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' ? value : fallback;
}

/**
 * What a queued request did, read from its path and body, for a write stored
 * without a summary: the kind, and the items by number.
 */
export function summaryFromRequest(url: string, data: unknown): WorkSummary | null {
  const body = isRecord(data) ? data : {};
  const kind: WorkKind | null = url.endsWith('/return-lines')
    ? 'return'
    : KINDS.includes(body.kind as WorkKind)
      ? (body.kind as WorkKind)
      : null;
  if (!kind) return null;
  const lines = (Array.isArray(body.lines) ? body.lines : []).filter(isRecord).map((line) => ({
    name: t('work.itemNumber', { id: String(line.item_id) }),
    quantity: numberOr(line.quantity, 0),
    lost: numberOr(line.lost_quantity, 0),
  }));
  return { kind, renterName: '', lines };
}

/** "Retour pour Equipe Cuisine", or "Retour" when the renter is not known. */
export function workTitle(summary: Pick<WorkSummary, 'kind' | 'renterName'>): string {
  const what = t(`work.kind.${summary.kind}`);
  return summary.renterName === '' ? what : t('work.forRenter', { what, renter: summary.renterName });
}

function lineText(line: WorkLine): string {
  const lost = line.lost ?? 0;
  if (lost === 0) return `${line.name} ×${line.quantity}`;
  const lostText = t('work.lost', { count: lost });
  return line.quantity > 0 ? `${line.name} ×${line.quantity} (${lostText})` : `${line.name} (${lostText})`;
}

/** "Caisse magasin ×1 (1 perdu), Talkie festival ×2": lines that booked nothing are left out. */
export function workLinesText(lines: readonly WorkLine[]): string {
  return lines
    .filter((line) => line.quantity > 0 || (line.lost ?? 0) > 0)
    .map(lineText)
    .join(', ');
}
