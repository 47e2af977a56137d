import { hostSql, type SqlRow, type SqlValue } from '../../host-bridge';

// A SQLite database of the kiosk through the host's SQL service, with its
// schema brought up to date by numbered migrations recorded in the file.

/** One open database of the host's SQL service. */
export type Database = {
  execute(query: string, values?: readonly SqlValue[]): Promise<number>;
  select(query: string, values?: readonly SqlValue[]): Promise<SqlRow[]>;
};

export type Migration = { version: number; description: string; statement: string };

const SQL = {
  createMigrations: `CREATE TABLE IF NOT EXISTS schema_migrations (
    version INTEGER PRIMARY KEY,
    description TEXT NOT NULL,
    applied_at INTEGER NOT NULL
  )`,
  lastMigration: 'SELECT MAX(version) AS version FROM schema_migrations',
  recordMigration: 'INSERT INTO schema_migrations (version, description, applied_at) VALUES ($1, $2, $3)',
};

export function countOf(value: SqlValue | undefined, absent: number): number {
  return typeof value === 'number' ? value : absent;
}

export function parseJsonColumn(value: SqlValue | undefined): unknown {
  if (typeof value !== 'string') return undefined;
  try {
    return JSON.parse(value) as unknown;
  } catch {
    return undefined;
  }
}

/**
 * Opens `name` ("sqlite:FILE") and applies the migrations it has not seen yet,
 * in order. When they fail, the handle is closed again: the caller tries
 * anew later, and the host keeps only a few databases open.
 */
export async function openMigratedDatabase(name: string, migrations: readonly Migration[]): Promise<Database> {
  const rid = await hostSql.load(name);
  const db: Database = {
    execute: async (query, values = []) => (await hostSql.execute(rid, query, values)).rowsAffected,
    select: (query, values = []) => hostSql.select(rid, query, values),
  };
  try {
    return await migrated(db, migrations);
  } catch (error) {
    await hostSql.close(rid).catch(() => undefined);
    throw error;
  }
}

/** `db` once the migrations it has not seen yet are applied, in order. */
export async function migrated(db: Database, migrations: readonly Migration[]): Promise<Database> {
  await db.execute(SQL.createMigrations);
  const [row] = await db.select(SQL.lastMigration);
  const applied = countOf(row?.version, 0);
  for (const migration of migrations) {
    if (migration.version <= applied) continue;
    await db.execute(migration.statement);
    await db.execute(SQL.recordMigration, [migration.version, migration.description, Date.now()]);
  }
  return db;
}
