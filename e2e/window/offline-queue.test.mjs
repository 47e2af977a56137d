// The offline queue in the real kiosk window, on the host's SQL service and a
// real SQLite file: writes queued while the service is down reach it exactly
// once, across a kill -9 in the middle of a replay run; a refused replay
// reaches the conflicts panel, whose resolutions do what they say.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';

import { freePort } from '../stand-in.mjs';
import { indicatorStatus, makeKioskDirs, queueSql as sql, startTrustedStandIn, waitFor, windowTestScope, withText, writeProvisioning } from './harness.mjs';

const TOKEN = 'offline-token';

const faultState = (standIn) => standIn.call('GET', '/__stand-in/faults');

// The kiosk configures itself from this file at a start where it is unconfigured.
const provisionFor = (dirs, port) =>
  writeProvisioning(dirs, { version: 1, apiBaseUrl: `https://localhost:${port}/api/v1`, apiToken: TOKEN });

const queueRows = (kiosk) => sql(kiosk, 'sql_select', 'SELECT id, status, error, retry_count FROM request_queue ORDER BY timestamp');

// What the kiosk stores for a checkout that got no reply: the same row
// enqueueOffline writes, with the write's key in its headers.
async function queueCheckouts(kiosk, count) {
  // The monitor's first read of the figures creates the tables.
  await waitFor(() => sql(kiosk, 'sql_select', "SELECT name FROM sqlite_master WHERE name = 'request_queue'").then((r) => r.length === 1), {
    what: 'the queue tables',
  });
  const keys = [];
  for (let n = 0; n < count; n += 1) {
    const key = randomUUID();
    keys.push(key);
    const body = { kind: 'rental', renter_id: 1 + (n % 3), lines: [{ item_id: 102, quantity: 1 }], status: 'ongoing' };
    await sql(
      kiosk,
      'sql_execute',
      `INSERT INTO request_queue (id, url, method, data, headers, timestamp, retry_count, max_retries, status)
       VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)`,
      [randomUUID(), '/kiosk/movements', 'POST', JSON.stringify(body), JSON.stringify({ 'Idempotency-Key': key }), Date.now() + n, 0, 3, 'pending'],
    );
  }
  return keys;
}


function appliedCounts(ledger) {
  const counts = new Map();
  for (const { key } of ledger) counts.set(key, (counts.get(key) ?? 0) + 1);
  return counts;
}

describe('offline queue in the kiosk window', () => {
  const { defer, startKiosk, restartKiosk } = windowTestScope();

  test('writes queued while the service is down reach it exactly once, across a kill -9 mid-replay', { timeout: 240_000 }, async () => {
    const port = await freePort();
    const dirs = await makeKioskDirs();
    defer(() => dirs.remove());
    await provisionFor(dirs, port);
    const handle = await startKiosk(dirs);
    await handle.kiosk.waitForPath('/cockpit');
    await waitFor(async () => (await indicatorStatus(handle.kiosk)) === 'offline', { what: 'the indicator to show offline' });
    const keys = await queueCheckouts(handle.kiosk, 5);
    assert.equal((await queueRows(handle.kiosk)).length, 5);

    // The service comes back; it applies the first replay but answers it
    // late, and the kiosk is killed while it waits.
    const standIn = await startTrustedStandIn({ token: TOKEN, port });
    defer(() => standIn.stop());
    await standIn.call('POST', '/__stand-in/faults', [{ kind: 'late', delayMs: 8000 }]);
    await waitFor(async () => (await faultState(standIn)).ledger.length === 1, { timeout: 45_000, what: 'the first replay to be applied' });
    assert.deepEqual((await queueRows(handle.kiosk)).map((r) => r.status), ['retrying', 'pending', 'pending', 'pending', 'pending']);
    const [kioskProcess] = await handle.kiosk.processes();
    process.kill(kioskProcess.pid, 'SIGKILL');
    await handle.kiosk.quit();

    // Should the web view have lost its storage with the process, the file configures it again.
    await provisionFor(dirs, port);
    handle.kiosk = await restartKiosk(dirs);
    await waitFor(async () => (await indicatorStatus(handle.kiosk)) === 'online' && (await queueRows(handle.kiosk)).length === 0, {
      timeout: 45_000,
      what: 'the queue to empty and the indicator to turn green',
    });
    await handle.kiosk.waitForElement(withText('span', 'En ligne'));

    const { ledger } = await faultState(standIn);
    const counts = appliedCounts(ledger);
    assert.deepEqual(keys.map((key) => counts.get(key) ?? 0), [1, 1, 1, 1, 1], JSON.stringify(ledger));
    assert.equal(ledger.length, 5);
    // The migrations ran once, on the first start.
    const migrations = await sql(handle.kiosk, 'sql_select', 'SELECT version FROM schema_migrations');
    assert.deepEqual(migrations, [{ version: 1 }, { version: 2 }, { version: 3 }]);
  });

  test('a refused replay reaches the conflicts panel; each resolution does what it says', { timeout: 180_000 }, async () => {
    const standIn = await startTrustedStandIn({ token: TOKEN });
    defer(() => standIn.stop());
    const dirs = await makeKioskDirs();
    defer(() => dirs.remove());
    await provisionFor(dirs, standIn.port);
    const { kiosk } = await startKiosk(dirs);
    await waitFor(async () => (await indicatorStatus(kiosk)) === 'online', { what: 'the indicator to show online' });

    await standIn.call('POST', '/__stand-in/faults', [{ kind: 'refuse' }, { kind: 'refuse' }, { kind: 'refuse' }]);
    const keys = await queueCheckouts(kiosk, 3);
    const badge = await kiosk.waitForElement(withText('span', '3 conflits'), { timeout: 30_000 });
    assert.ok(badge);
    await kiosk.click(await kiosk.findElement({ xpath: '//button[.//span[normalize-space()="3 conflits"]]' }));
    await kiosk.waitForElement('[role=dialog] li');
    const reasons = await kiosk.execute('return [...document.querySelectorAll("[role=dialog] li")].map((li) => li.textContent)');
    assert.equal(reasons.length, 3);
    // What was refused, as a volunteer knows it, the reason, then the request under details.
    for (const text of reasons) assert.match(text, /^Emprunt.*Article #102 ×1.*Refused by the stand-in \(injected fault\)\.DétailsPOST \/kiosk\/movements/);

    const press = async (label) => {
      const before = (await kiosk.findElements('[role=dialog] li')).length;
      await kiosk.click(await kiosk.findElement({ xpath: `(//*[@role="dialog"]//li)[1]//button[normalize-space()="${label}"]` }));
      await waitFor(async () => (await kiosk.findElements('[role=dialog] li')).length === before - 1, { what: `the card to go after ${label}` });
    };
    await press('Garder serveur');
    await press('Annuler');
    await press('Garder local');
    await waitFor(async () => (await kiosk.findElements('[role=dialog]')).length === 0, { what: 'the panel to close after the last card' });

    // Keep server: dropped; cancel: failed as "User cancelled"; keep local: delivered once.
    const rows = await queueRows(kiosk);
    assert.deepEqual(rows.map((r) => [r.status, r.error]), [['failed', 'User cancelled']]);
    const counts = appliedCounts((await faultState(standIn)).ledger);
    assert.deepEqual(keys.map((key) => counts.get(key) ?? 0), [0, 0, 1]);
    // The failed write stays in sight, in red.
    await kiosk.waitForElement(withText('span', '1 écriture non envoyée'), { timeout: 15_000 });
  });
});
