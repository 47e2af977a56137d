// Lending through an outage in the real kiosk window: tools and a renter seen
// while the HTTPS stand-in answers are found again from the local catalogue
// (a real SQLite file through the host's SQL service) once it is stopped; the
// checkout built offline is queued and reaches the service exactly once when
// it is back. The checkout search finds the tools seen online. A code the
// kiosk never saw is refused clearly.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { Keys, startKioskOnStandIn, waitFor, withText } from './harness.mjs';

const TOKEN = 'catalogue-token';
const FIXTURE = 'lent-with-units';
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Statements run in the page through the host's SQL service.
async function select(kiosk, db, query) {
  const loaded = await kiosk.invoke('sql_load', { db: `sqlite:${db}` });
  assert.ok(loaded.ok, loaded.error);
  const reply = await kiosk.invoke('sql_select', { rid: loaded.value, query, values: [] });
  // The host keeps at most 16 databases open.
  await kiosk.invoke('sql_close', { rid: loaded.value });
  assert.ok(reply.ok, reply.error);
  return reply.value;
}

const basketLines = (kiosk) =>
  kiosk.execute(
    `return [...document.querySelectorAll('input[aria-label^="Quantity for "]')].map((field) => {
       const row = field.closest('li');
       return [field.getAttribute('aria-label').slice('Quantity for '.length), Number(field.value), row.querySelector('[data-offline-mark]') !== null];
     })`,
  );

const pageText = (kiosk) => kiosk.execute('return document.body.innerText');

describe('lending through an outage', () => {
  let counter;
  let kiosk;

  before(async () => {
    counter = await startKioskOnStandIn({
      token: TOKEN,
      fixture: FIXTURE,
      // WebDriver types a burst key by key; on a loaded machine keys can be further apart than a scanner's.
      settings: { scannerTimeoutMs: 500 },
    });
    ({ kiosk } = counter);
  });

  after(() => counter?.stop());

  async function pickRenter(typed, name) {
    const field = await kiosk.waitForElement('input[aria-label="Nom ou prénom du bénévole"]');
    await kiosk.click(field);
    await kiosk.typeInto(field, typed);
    await kiosk.click(await kiosk.waitForElement({ xpath: `//li[@role="option"]//button[contains(., "${name}")]` }, { timeout: 10000 }));
    await kiosk.waitForElement(withText('button', 'Changer'));
  }

  async function scan(code, expectedLines) {
    // One burst: the keys and Enter in one action sequence, as a scanner types them.
    await kiosk.typeKeys(`${code}${Keys.enter}`);
    await waitFor(async () => JSON.stringify(await basketLines(kiosk)) === JSON.stringify(expectedLines), {
      what: `the basket after ${code}: ${JSON.stringify(expectedLines)}`,
    }).catch(async (error) => {
      throw new Error(`${error.message}; lines ${JSON.stringify(await basketLines(kiosk))}; page: ${await pageText(kiosk)}`);
    });
    // Two scans of one item are two units only when the scanner's repeat guard has passed.
    await sleep(300);
  }

  test('tools and a renter seen online are lent offline; the checkout arrives once when the service is back', { timeout: 240_000 }, async () => {
    await kiosk.waitForPath('/cockpit', { timeout: 20000 });

    // Online: a renter, a tool, a talkie and one talkie unit.
    await pickRenter('Cuisine', 'Equipe Cuisine');
    await scan('ITM-MAG-001', [['Caisse magasin', 1, false]]);
    await scan('ITM-TLK-002', [['Caisse magasin', 1, false], ['Talkie festival', 1, false]]);
    await scan('TLK-SN-1', [['Caisse magasin', 1, false], ['Talkie festival', 1, false], ['Talkie festival', 1, false]]);
    await waitFor(
      async () => (await select(kiosk, 'local_catalogue.db', 'SELECT record_key FROM catalogue_records')).length >= 5,
      { what: 'the catalogue to hold the renter, the two items and the unit' },
    );
    // The basket and the renter go; nothing was posted.
    await kiosk.click(await kiosk.findElement(withText('button', 'Changer')));
    await waitFor(async () => (await basketLines(kiosk)).length === 0, { what: 'an empty basket' });

    await counter.standIn.stop();

    // Offline: the same tools, one twice, from the scanner.
    await kiosk.execute('document.activeElement?.blur()');
    await scan('ITM-MAG-001', [['Caisse magasin', 1, true]]);
    await scan('ITM-TLK-002', [['Caisse magasin', 1, true], ['Talkie festival', 1, true]]);
    await scan('ITM-TLK-002', [['Caisse magasin', 1, true], ['Talkie festival', 2, true]]);
    await scan('TLK-SN-1', [['Caisse magasin', 1, true], ['Talkie festival', 2, true], ['Talkie festival', 1, true]]);
    // No stock figure on a line resolved offline.
    assert.equal(await kiosk.execute('return document.body.textContent.includes("Stock insuffisant")'), false);

    // The unit is still refused a second time; a code never seen is refused clearly.
    await kiosk.typeKeys(`TLK-SN-1${Keys.enter}`);
    await kiosk.waitForElement({ xpath: '//*[contains(text(), "Cet exemplaire est déjà dans le panier")]' });
    await kiosk.typeKeys(`ITM-NEVER-SEEN${Keys.enter}`);
    await kiosk.waitForElement({ xpath: '//*[contains(text(), "Code inconnu hors ligne : ITM-NEVER-SEEN")]' });
    assert.equal((await basketLines(kiosk)).length, 3, await pageText(kiosk));

    // The checkout search, from the catalogue: a tool the default list showed online, marked offline.
    const searchField = await kiosk.findElement('input[placeholder^="Rechercher un outil"]');
    await kiosk.typeInto(searchField, 'gaffer');
    await kiosk.waitForElement(
      { xpath: '//button[contains(., "Add Rouleau gaffer to cart") and contains(., "hors ligne") and not(contains(., "Dispo"))]' },
      { timeout: 20000 },
    );
    await kiosk.clear(searchField);

    // The renter by part of the name, from the catalogue.
    await pickRenter('cuis', 'Equipe Cuisine');
    await kiosk.click(await kiosk.findElement(withText('button', "✓ VALIDER L'EMPRUNT")));
    await kiosk.waitForElement({ xpath: '//*[contains(text(), "Emprunt validé (hors ligne) !")]' }, { timeout: 20000 });

    // Queued once, with its write key; the indicator keeps it in sight.
    const queued = await select(kiosk, 'offline_queue.db', 'SELECT url, data, headers, status FROM request_queue');
    assert.equal(queued.length, 1);
    assert.equal(queued[0].url, '/kiosk/movements');
    assert.match(JSON.parse(queued[0].headers)['Idempotency-Key'], /^[0-9a-f-]{36}$/);
    await waitFor(
      async () =>
        (await kiosk.execute('return document.querySelector("[data-connection-status]")?.textContent ?? ""')).includes('1 opération en attente'),
      { timeout: 45_000, what: 'the indicator to show the queued checkout' },
    );

    // The service comes back: exactly one movement, for the renter, with the lines.
    await counter.restartStandIn();
    await waitFor(async () => (await select(kiosk, 'offline_queue.db', 'SELECT id FROM request_queue')).length === 0, {
      timeout: 60_000,
      what: 'the queue to be replayed',
    });
    const { ledger } = await counter.standIn.call('GET', '/__stand-in/faults');
    assert.deepEqual(
      ledger.filter((entry) => entry.path.endsWith('/kiosk/movements')).map((entry) => entry.status),
      [201],
    );
    const { data: movements } = await counter.standIn.call('GET', '/api/v1/movements?per_page=50');
    // The fixture's own movements are "ongoing"; the kiosk sends its checkouts as drafts.
    const created = movements.filter((movement) => movement.status === 'draft');
    assert.equal(created.length, 1, JSON.stringify(movements));
    assert.equal(created[0].renter?.id, 2);
    assert.equal(created[0].kind, 'rental');
    assert.deepEqual(
      created[0].lines.map((line) => [line.item_id, line.quantity]).sort(),
      [
        [101, 1],
        [102, 1],
        [102, 2],
      ],
    );
  });
});
