import { isHost, type SqlRow, type SqlValue } from '../../host-bridge';
import { isRecord } from '../../lib/is-record';
import { normalizeScanCode } from '../scan-code';
import { normalizeForSearch } from '../search-text';
import type { Renter, RenterTag, ScanResult, SearchResult } from '../types';
import { openMigratedDatabase, parseJsonColumn, type Database, type Migration } from './host-database';

// What the kiosk has seen of the service's items, units, renters and renter
// tags, kept in SQLite so that scans and renter searches still resolve while
// the service cannot be reached. A cache: bounded, newest report wins, and
// filled after the screens have used a reply, never in their way.

export const LOCAL_CATALOGUE_DB = 'sqlite:local_catalogue.db';

/** Items and units, renters, renter tags: each group is bounded on its own, so one cannot push out another. */
export type KindGroup = 'things' | 'renters' | 'tags';
type Bound = { records: number; bytes: number };
export type CatalogueBounds = Record<KindGroup, Bound>;
const MiB = 1024 * 1024;
/** Records and bytes kept of each group; the ones seen longest ago go first. */
export const CATALOGUE_BOUNDS: CatalogueBounds = {
  things: { records: 20_000, bytes: 16 * MiB },
  renters: { records: 10_000, bytes: 8 * MiB },
  tags: { records: 200, bytes: MiB / 4 },
};

// What one record keeps of a text, and of a renter's tags. With these, a
// record's data stays under 64 KiB even with every character escaped in JSON.
const MAX_TEXT_LENGTH = 1024;
const MAX_TAG_LENGTH = 128;
const MAX_TAGS = 32;

/** Rows written by one statement: one commit, one sync of the log. */
const ROWS_PER_STATEMENT = 200;

/** An item or a serial-numbered unit as a scan resolves it. */
export type CatalogueThing = {
  kind: 'item' | 'unit';
  itemId: number;
  /** The item's uuid, or the unit's for a unit. */
  uuid: string;
  name: string;
  /** The unit's code, else the item's; empty when none. */
  code: string;
  isConsumable: boolean;
  variantId?: number;
  serialNumber?: string;
};

export type CatalogueRenter = { id: number; uuid: string; name: string; phone?: string; tags: string[] };

type RecordKind = 'item' | 'unit' | 'renter' | 'tag';

const GROUP_KINDS: Record<KindGroup, readonly RecordKind[]> = { things: ['item', 'unit'], renters: ['renter'], tags: ['tag'] };
const KIND_GROUP: Record<RecordKind, KindGroup> = { item: 'things', unit: 'things', renter: 'renters', tag: 'tags' };

type CatalogueRow = {
  kind: RecordKind;
  id: number;
  uuid: string | null;
  code: string | null;
  searchText: string | null;
  data: CatalogueThing | CatalogueRenter | RenterTag;
};

export const MIGRATIONS: readonly Migration[] = [
  {
    version: 1,
    description: 'create catalogue_records table',
    statement: `CREATE TABLE IF NOT EXISTS catalogue_records (
      record_key TEXT PRIMARY KEY,
      kind TEXT NOT NULL,
      uuid TEXT,
      code TEXT,
      search_text TEXT,
      data TEXT NOT NULL,
      seen_at INTEGER NOT NULL
    )`,
  },
  { version: 2, description: 'index codes', statement: 'CREATE INDEX IF NOT EXISTS catalogue_by_code ON catalogue_records (code COLLATE NOCASE)' },
  { version: 3, description: 'index uuids', statement: 'CREATE INDEX IF NOT EXISTS catalogue_by_uuid ON catalogue_records (uuid)' },
  { version: 4, description: 'index sightings', statement: 'CREATE INDEX IF NOT EXISTS catalogue_by_seen ON catalogue_records (seen_at)' },
  {
    version: 5,
    description: 'index renter uuids without letter case',
    statement: "CREATE INDEX IF NOT EXISTS catalogue_renter_by_uuid ON catalogue_records (uuid COLLATE NOCASE) WHERE kind = 'renter'",
  },
];

// Newest first: the same seen_at goes to the row written later (the higher rowid).
const SQL = {
  upsertRow: '(?, ?, ?, ?, ?, ?, ?)',
  byCode: `SELECT data FROM catalogue_records WHERE kind IN ('item', 'unit') AND code = $1 COLLATE NOCASE
    ORDER BY seen_at DESC, rowid DESC LIMIT 1`,
  byUuid: 'SELECT data FROM catalogue_records WHERE kind = $1 AND uuid = $2 ORDER BY seen_at DESC, rowid DESC LIMIT 1',
  // A badge's uuid may come back in another letter case than the service gave it.
  renterByUuid: `SELECT data FROM catalogue_records WHERE kind = 'renter' AND uuid = $1 COLLATE NOCASE
    ORDER BY seen_at DESC, rowid DESC LIMIT 1`,
  // $2: the JSON list of the tag names a renter must all carry.
  renters: `SELECT data FROM catalogue_records WHERE kind = 'renter' AND instr(search_text, $1) > 0
    AND NOT EXISTS (SELECT 1 FROM json_each($2) AS wanted
      WHERE wanted.value NOT IN (SELECT value FROM json_each(catalogue_records.data, '$.tags')))
    ORDER BY seen_at DESC, rowid DESC LIMIT $3`,
  things: `SELECT data FROM catalogue_records WHERE kind IN ('item', 'unit') AND instr(search_text, $1) > 0
    ORDER BY seen_at DESC, rowid DESC LIMIT $2`,
  tags: "SELECT data FROM catalogue_records WHERE kind = 'tag' ORDER BY seen_at DESC, rowid DESC LIMIT $1",
  figures: 'SELECT kind, COUNT(*) AS count, MAX(seen_at) AS seen FROM catalogue_records GROUP BY kind',
  // $1: the JSON list of the group's kinds; past $2 records or $3 bytes, the older ones go.
  prune: `DELETE FROM catalogue_records WHERE rowid IN (SELECT rowid FROM (
      SELECT rowid,
        row_number() OVER newest_first AS position,
        sum(length(CAST(data AS BLOB)) + ifnull(length(CAST(search_text AS BLOB)), 0)) OVER newest_first AS bytes
      FROM catalogue_records WHERE kind IN (SELECT value FROM json_each($1))
      WINDOW newest_first AS (ORDER BY seen_at DESC, rowid DESC))
    WHERE position > $2 OR bytes > $3)`,
};

/** A multi-row INSERT OR REPLACE with numbered parameters, as the SQL service binds them. */
function upsertStatement(rowCount: number): string {
  let n = 0;
  const rows = Array.from({ length: rowCount }, () => SQL.upsertRow.replace(/\?/g, () => `$${++n}`));
  return `INSERT OR REPLACE INTO catalogue_records (record_key, kind, uuid, code, search_text, data, seen_at) VALUES ${rows.join(', ')}`;
}

/** The kind letter of a label code ("LDR:1:i:<uuid>") and the record kind it names. */
const LABEL_KINDS: Record<string, RecordKind> = { i: 'item', v: 'unit' };
const LABEL_CODE = /^LDR:1:([a-z]):([0-9a-f-]{36})$/;

function nonEmpty(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** A text as a record keeps it: cut to `length`, never inside a surrogate pair. */
function clip(text: string, length = MAX_TEXT_LENGTH): string {
  if (text.length <= length) return text;
  const cut = text.slice(0, length);
  return /[\uD800-\uDBFF]$/.test(cut) ? cut.slice(0, -1) : cut;
}

function thingRow(reported: CatalogueThing): CatalogueRow {
  const thing: CatalogueThing = { ...reported, uuid: clip(reported.uuid), name: clip(reported.name), code: clip(reported.code) };
  if (reported.serialNumber !== undefined) thing.serialNumber = clip(reported.serialNumber);
  const id = thing.kind === 'unit' ? (thing.variantId ?? 0) : thing.itemId;
  // The checkout search's matching text: name, code, serial number.
  const searchText = normalizeForSearch(`${thing.name} ${thing.code} ${thing.serialNumber ?? ''}`);
  return { kind: thing.kind, id, uuid: nonEmpty(thing.uuid) ?? null, code: nonEmpty(thing.code) ?? null, searchText, data: thing };
}

/** What a resolved scan says about the item, and the unit when there is one. */
export function scanThings(result: ScanResult): CatalogueThing[] {
  const { item, variant } = result;
  if (!result.found || !isRecord(item) || typeof item.id !== 'number') return [];
  const base: CatalogueThing = {
    kind: 'item',
    itemId: item.id,
    uuid: item.uuid ?? '',
    name: item.name ?? '',
    code: item.code ?? '',
    isConsumable: Boolean(item.is_consumable),
  };
  if (!isRecord(variant) || typeof variant.id !== 'number') return [base];
  const unit: CatalogueThing = {
    ...base,
    kind: 'unit',
    uuid: variant.uuid ?? '',
    code: nonEmpty(variant.code) ?? base.code,
    isConsumable: false,
    variantId: variant.id,
  };
  if (nonEmpty(variant.serial_number)) unit.serialNumber = variant.serial_number;
  return [base, unit];
}

export function searchThing(result: SearchResult): CatalogueThing {
  if (result.type === 'variant') {
    const unit: CatalogueThing = {
      kind: 'unit',
      itemId: result.item_id ?? result.id,
      uuid: result.uuid ?? '',
      name: result.name ?? '',
      code: result.code ?? '',
      isConsumable: false,
      variantId: result.id,
    };
    if (nonEmpty(result.serial_number)) unit.serialNumber = result.serial_number;
    return unit;
  }
  return { kind: 'item', itemId: result.id, uuid: result.uuid ?? '', name: result.name ?? '', code: result.code ?? '', isConsumable: Boolean(result.is_consumable) };
}

function tagName(tag: unknown): string | undefined {
  if (typeof tag === 'string') return tag;
  return isRecord(tag) && typeof tag.name === 'string' ? tag.name : undefined;
}

function renterRow(renter: Renter): CatalogueRow {
  const tags = (renter.tags ?? []).map(tagName).filter((name): name is string => name !== undefined);
  const kept: CatalogueRenter = {
    id: renter.id,
    uuid: clip(renter.uuid ?? ''),
    name: clip(renter.name ?? ''),
    tags: tags.slice(0, MAX_TAGS).map((name) => clip(name, MAX_TAG_LENGTH)),
  };
  const phone = nonEmpty(renter.phone);
  if (phone !== undefined) kept.phone = clip(phone);
  // The picker's own matching text: name, a blank, phone.
  const searchText = normalizeForSearch(`${kept.name} ${kept.phone ?? ''}`);
  return { kind: 'renter', id: renter.id, uuid: nonEmpty(kept.uuid) ?? null, code: null, searchText, data: kept };
}

function tagRow(tag: RenterTag): CatalogueRow {
  return { kind: 'tag', id: tag.id, uuid: null, code: null, searchText: null, data: { id: tag.id, name: clip(tag.name, MAX_TAG_LENGTH) } };
}

function dataOf<T>(row: SqlRow | undefined): T | null {
  const data = parseJsonColumn(row?.data);
  return isRecord(data) ? (data as T) : null;
}

/** Runs `work` once the current task, and the screen update it caused, are done. */
function afterCurrentTask(work: () => Promise<void>): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0)).then(work);
}

export class LocalCatalogue {
  private db: Promise<Database> | null = null;
  /** Writes run one after the other, each after the reply that caused it was used. */
  private writes: Promise<void> = Promise.resolve();
  readonly bounds: CatalogueBounds;

  constructor(bounds: Partial<CatalogueBounds> = {}) {
    this.bounds = { ...CATALOGUE_BOUNDS, ...bounds };
  }

  /** Only the kiosk window has the host's SQL service; a plain browser keeps no catalogue. */
  isAvailable(): boolean {
    return isHost();
  }

  private database(): Promise<Database> {
    this.db ??= openMigratedDatabase(LOCAL_CATALOGUE_DB, MIGRATIONS).catch((error: unknown) => {
      // The next use tries again.
      this.db = null;
      throw error;
    });
    return this.db;
  }

  rememberScan(result: ScanResult): void {
    this.remember(scanThings(result).map(thingRow));
  }

  rememberSearchResults(results: readonly SearchResult[]): void {
    this.remember(results.map((result) => thingRow(searchThing(result))));
  }

  rememberRenters(renters: readonly Renter[]): void {
    this.remember(renters.filter((renter) => typeof renter.id === 'number').map(renterRow));
  }

  rememberTags(tags: readonly RenterTag[]): void {
    this.remember(tags.filter((tag) => typeof tag.id === 'number' && typeof tag.name === 'string').map(tagRow));
  }

  /** Resolves once every write asked for so far is done (or has failed). */
  settled(): Promise<void> {
    return this.writes;
  }

  /** Fire and forget: a failure is logged, the screens never wait for it. */
  private remember(rows: CatalogueRow[]): void {
    if (rows.length === 0 || !this.isAvailable()) return;
    this.writes = this.writes.then(() =>
      afterCurrentTask(() => this.write(rows)).catch((error: unknown) => {
        console.warn('[offline] could not update the local catalogue:', error);
      }),
    );
  }

  private async write(rows: CatalogueRow[]): Promise<void> {
    const db = await this.database();
    const seenAt = Date.now();
    for (let start = 0; start < rows.length; start += ROWS_PER_STATEMENT) {
      const chunk = rows.slice(start, start + ROWS_PER_STATEMENT);
      const values: SqlValue[] = chunk.flatMap((row) => [
        `${row.kind}:${row.id}`,
        row.kind,
        row.uuid,
        row.code,
        row.searchText,
        JSON.stringify(row.data),
        seenAt,
      ]);
      await db.execute(upsertStatement(chunk.length), values);
    }
    for (const group of new Set(rows.map((row) => KIND_GROUP[row.kind]))) {
      const { records, bytes } = this.bounds[group];
      await db.execute(SQL.prune, [JSON.stringify(GROUP_KINDS[group]), records, bytes]);
    }
  }

  /** The item or unit a scanned code names: a label code by its uuid, any other by its code. */
  async findCode(scanned: string): Promise<CatalogueThing | null> {
    const code = normalizeScanCode(scanned);
    if (code === '') return null;
    const db = await this.database();
    const label = LABEL_CODE.exec(code);
    const kind = label ? LABEL_KINDS[label[1]] : undefined;
    const [row] = label && kind ? await db.select(SQL.byUuid, [kind, label[2]]) : await db.select(SQL.byCode, [code]);
    return dataOf<CatalogueThing>(row);
  }

  /** Items and units whose name, code or serial number hold the typed text (accents and case aside), most recently seen first. */
  async findThings(text: string, limit: number): Promise<CatalogueThing[]> {
    const db = await this.database();
    const rows = await db.select(SQL.things, [normalizeForSearch(text), limit]);
    return rows.map((row) => dataOf<CatalogueThing>(row)).filter((thing): thing is CatalogueThing => thing !== null);
  }

  /**
   * Renters whose name and phone hold the typed text (accents, case and
   * spacing aside) and who carry every given tag, most recently seen first.
   */
  async findRenters(text: string, tagNames: readonly string[], limit: number): Promise<CatalogueRenter[]> {
    const db = await this.database();
    const rows = await db.select(SQL.renters, [normalizeForSearch(text), JSON.stringify(tagNames), limit]);
    return rows.map((row) => dataOf<CatalogueRenter>(row)).filter((renter): renter is CatalogueRenter => renter !== null);
  }

  /** The renter a badge names, by its uuid in any letter case. */
  async findRenter(uuid: string): Promise<CatalogueRenter | null> {
    const db = await this.database();
    const [row] = await db.select(SQL.renterByUuid, [uuid]);
    return dataOf<CatalogueRenter>(row);
  }

  async figures(): Promise<CatalogueFigures> {
    const figures: CatalogueFigures = { items: 0, units: 0, renters: 0, refreshedAt: null };
    const db = await this.database();
    for (const row of await db.select(SQL.figures)) {
      const count = typeof row.count === 'number' ? row.count : 0;
      if (row.kind === 'item') figures.items = count;
      if (row.kind === 'unit') figures.units = count;
      if (row.kind === 'renter') figures.renters = count;
      if (typeof row.seen === 'number') figures.refreshedAt = Math.max(figures.refreshedAt ?? 0, row.seen);
    }
    return figures;
  }

  async tags(): Promise<RenterTag[]> {
    const db = await this.database();
    const tags = (await db.select(SQL.tags, [this.bounds.tags.records])).map((row) => dataOf<RenterTag>(row)).filter((tag): tag is RenterTag => tag !== null);
    return tags.sort((a, b) => a.id - b.id);
  }
}

/** What the catalogue holds, and when it last took a record (ms since the epoch). */
export type CatalogueFigures = { items: number; units: number; renters: number; refreshedAt: number | null };

/** The kiosk's one local catalogue. */
export const localCatalogue = new LocalCatalogue();
