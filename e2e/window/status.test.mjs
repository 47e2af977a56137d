// The kiosk status for supervisors in the real window, and the metrics file
// the host writes from the same figures, scraped through the real Prometheus
// node exporter: a kiosk whose service is gone, with writes waiting (one for
// 20 minutes), one in conflict, one dropped, and a stopped CUPS queue.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { freePort } from '../stand-in.mjs';
import { launch, queueSql as sql, repoRoot, stopProcess, waitFor, windowTestScope, withText, writeProvisioning } from './harness.mjs';

const run = promisify(execFile);
const STOPPED_QUEUE = 'LedronaStatusStopped';

async function stopCupsQueue() {
  await run('sh', [join(repoRoot, 'tools/test-support/cups-test-queue.sh'), STOPPED_QUEUE]);
  await run('cupsdisable', ['-r', 'Out of labels', STOPPED_QUEUE]);
}

async function queueRow(kiosk, status, ageMs, conflict = null) {
  await sql(
    kiosk,
    'sql_execute',
    `INSERT INTO request_queue (id, url, method, data, headers, timestamp, retry_count, max_retries, status, conflict_data)
     VALUES ($1, '/kiosk/movements', 'POST', $2, $3, $4, 0, 3, $5, $6)`,
    [randomUUID(), JSON.stringify({ kind: 'rental', renter_id: 1, lines: [{ item_id: 102, quantity: 1 }] }), JSON.stringify({ 'Idempotency-Key': randomUUID() }), Date.now() - ageMs, status, conflict],
  );
}

/** The figure `name` of the status panel, as a person reads it. */
const figure = (kiosk) => (name) => kiosk.execute('return document.querySelector(`[data-figure="${arguments[0]}"]`)?.textContent ?? null', name);

/** The node exporter's samples of the kiosk, by series. */
async function scrape(port) {
  const text = await (await fetch(`http://127.0.0.1:${port}/metrics`)).text();
  const samples = new Map();
  for (const line of text.split('\n')) {
    const match = /^(ledrona_kiosk_[a-z_]+)\{([^}]*)\} (\S+)$/.exec(line);
    if (!match) continue;
    const labels = match[2].split(/,(?=[a-z_]+=")/).filter((pair) => !pair.startsWith('kiosk=')).join(',');
    samples.set(labels ? `${match[1]}{${labels}}` : match[1], Number(match[3]));
  }
  return samples;
}

describe('kiosk status in the kiosk window', () => {
  const { defer, freshKiosk } = windowTestScope();

  test('shows the figures of a kiosk in trouble, marked in words, and the exporter serves the same', { timeout: 240_000 }, async () => {
    await stopCupsQueue();
    let textfileDir;
    // Nothing listens there: the service is gone, so queued writes stay.
    const deadPort = await freePort();
    const { kiosk } = await freshKiosk({
      prepare: async (dirs) => {
        await writeProvisioning(dirs, { version: 1, apiBaseUrl: `https://localhost:${deadPort}/api/v1`, apiToken: 'status-token', printer: { name: STOPPED_QUEUE } });
        // The node exporter's textfile directory, named in the data directory.
        textfileDir = join(dirs.root, 'textfile');
        await mkdir(textfileDir);
        await writeFile(join(dirs.appData, 'textfile-directory'), `${textfileDir}\n`);
      },
    });
    await kiosk.waitForPath('/cockpit', { timeout: 30_000 });
    await waitFor(() => sql(kiosk, 'sql_select', "SELECT name FROM sqlite_master WHERE name = 'queue_tally'").then((rows) => rows.length === 1), { what: 'the queue tables' });
    await queueRow(kiosk, 'pending', 20 * 60_000);
    await queueRow(kiosk, 'pending', 60_000);
    await queueRow(kiosk, 'conflict', 120_000, JSON.stringify({ conflictReason: 'Stock changed', status: 409 }));
    // The queue counts a write a person dropped under the local day.
    await sql(kiosk, 'sql_execute', "INSERT INTO queue_tally (day, outcome, count) VALUES ($1, 'dropped', 1)", [new Date().toLocaleDateString('sv-SE')]);

    await kiosk.click(await kiosk.waitForElement('button[aria-label="Accès aux paramètres"]'));
    await kiosk.waitForPath('/setup');
    await kiosk.click(await kiosk.waitForElement(withText('button', 'État du kiosque')));
    const read = figure(kiosk);
    await waitFor(async () => (await read('queue-waiting'))?.startsWith('2 '), { timeout: 20_000, what: 'the queue figures' });

    assert.equal(await read('service-reachable'), 'InjoignableAttention : le service ne répond pas');
    assert.equal(await read('service-last-success'), 'jamais');
    assert.equal(await read('queue-waiting'), '2 (la plus ancienne il y a 20 minutes)Attention : une écriture attend depuis plus de 15 min');
    assert.equal(await read('queue-needs-person'), '1 en conflit, 0 non envoyéesAttention : un conflit attend une personne');
    assert.equal(await read('queue-dropped'), '1');
    assert.equal(await read('printer-state'), "Arrêtée — Out of labelsAttention : l'imprimante est arrêtée");
    assert.equal(await read('printer-last-print'), 'Aucune depuis le démarrage');
    assert.match(await read('host-version'), /^\d+\.\d+\.\d+ \(build [0-9a-f]+ \w+\)$/);
    assert.match(await read('host-memory'), /^hôte .*web .*/);
    assert.match(await read('disk-free'), /^\d[\d,]*\s[kMGT]?o sur \d[\d,]*\s[kMGT]?o$/);

    const port = await freePort();
    const exporter = await launch('prometheus-node-exporter', [
      `--web.listen-address=127.0.0.1:${port}`,
      '--collector.disable-defaults',
      '--collector.textfile',
      `--collector.textfile.directory=${textfileDir}`,
    ], {}, 'prometheus-node-exporter');
    defer(() => stopProcess(exporter));
    const samples = await waitFor(async () => {
      const scraped = await scrape(port).catch(() => new Map());
      return scraped.get('ledrona_kiosk_queue_waiting_writes') === 2 && scraped;
    }, { timeout: 30_000, what: "the kiosk's figures at the exporter" });
    const version = (await read('host-version')).split(' ')[0];
    for (const [series, value] of [
      ['ledrona_kiosk_service_reachable', 0],
      ['ledrona_kiosk_queue_needs_person_writes{reason="conflict"}', 1],
      ['ledrona_kiosk_queue_needs_person_writes{reason="failed"}', 0],
      ['ledrona_kiosk_queue_dropped_writes_total', 1],
      [`ledrona_kiosk_printer_state{printer="${STOPPED_QUEUE}",state="stopped"}`, 1],
      [`ledrona_kiosk_printer_state{printer="${STOPPED_QUEUE}",state="idle"}`, 0],
      ['ledrona_kiosk_restarting_page_episodes_total', 0],
    ])
      assert.equal(samples.get(series), value, series);
    // The exporter orders the labels by name.
    assert.ok([...samples.keys()].some((series) => series.startsWith('ledrona_kiosk_info{') && series.includes(`version="${version}"`)), 'the version shown');
    const oldest = samples.get('ledrona_kiosk_queue_oldest_waiting_timestamp_seconds');
    assert.ok(Math.abs(Date.now() / 1000 - oldest - 20 * 60) < 120, `the oldest write waits 20 minutes, not ${Date.now() / 1000 - oldest} s`);
    assert.ok(samples.get('ledrona_kiosk_memory_pss_bytes{process="web"}') > 10_000_000, 'the web process is counted');
  });
});
