// The cockpit in the real kiosk window against the HTTPS stand-in: a checkout
// by scanner burst, a return, and a checkout and a return made while the
// service is down that are queued, shown, and delivered exactly once when it
// comes back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { basketHeading, indicatorStatus as indicatorStatusOf, Keys, pickRenter as pickRenterIn, RENTER_FIELD, startKioskOnStandIn, waitFor, withText } from './harness.mjs';

const TOKEN = 'cockpit-token';
const FIXTURE = 'lent-with-units';

describe('cockpit in the kiosk window', () => {
  let counter;
  let kiosk;

  before(async () => {
    counter = await startKioskOnStandIn({ token: TOKEN, fixture: FIXTURE });
    ({ kiosk } = counter);
    await kiosk.waitForPath('/cockpit', { timeout: 20000 });
  });

  after(() => counter?.stop());

  const movementsOf = async (renter) =>
    (await counter.standIn.call('GET', '/api/v1/movements')).data.filter((m) => m.renter?.name === renter);

  const indicatorText = () => kiosk.execute('return document.querySelector("[data-connection-status]")?.textContent ?? ""');
  const indicatorStatus = () => indicatorStatusOf(kiosk);

  // At start the picker has the focus with its recent renters shut, so the tabs are free.
  async function cockpitAtStart() {
    await kiosk.waitForElement('[role="tab"][data-mode="rental"]');
    assert.equal((await kiosk.findElements(withText('h3', 'Bénévoles récents'))).length, 0);
  }

  const pickRenter = (name) => pickRenterIn(kiosk, name);

  async function scan(code) {
    // One burst: the keys and Enter in one action sequence, as a scanner types them.
    await kiosk.execute('document.activeElement?.blur()');
    await kiosk.typeKeys(`${code}${Keys.enter}`);
  }

  const closeOverlay = async (message) => {
    await kiosk.waitForElement({ xpath: `//button[.//span[normalize-space()="${message}"]]` });
    await kiosk.pressKeys(Keys.enter);
    // Closed: no renter any more.
    await kiosk.waitForElement(RENTER_FIELD);
  };

  test('lends a scanned unit and a consumable to a renter', async () => {
    await cockpitAtStart();
    await pickRenter('Equipe Cuisine');
    await scan('TLK-SN-1');
    await kiosk.waitForElement(withText('span', 'SN: TLK-SN-1'));
    await scan('ITM-GAF-003');
    await kiosk.waitForElement(basketHeading(2));
    const before = (await movementsOf('Equipe Cuisine')).length;
    await kiosk.click(await kiosk.findElement(withText('button', "✓ VALIDER L'EMPRUNT")));
    await closeOverlay('Emprunt validé !');

    const all = await movementsOf('Equipe Cuisine');
    const made = all.slice(0, all.length - before);
    assert.deepEqual(
      made.map((m) => [m.kind, m.lines.map((l) => [l.name, l.quantity])]).sort(),
      [
        ['consumption', [['Rouleau gaffer', 1]]],
        ['rental', [['Talkie festival', 1]]],
      ],
    );
  });

  test('takes back the item a scan in return mode finds with its holder', async () => {
    await cockpitAtStart();
    await kiosk.click(await kiosk.waitForElement('[role="tab"][data-mode="return"]'));
    await scan('ITM-MAG-001');
    // Magasin Festival holds the crate on its only rental, which opens at once.
    await kiosk.waitForElement(withText('span', 'Magasin Festival'));
    await kiosk.click(await kiosk.waitForElement(withText('button', '✓ VALIDER LE RETOUR')));
    await closeOverlay('Retour validé !');
    const [rental] = await movementsOf('Magasin Festival');
    assert.deepEqual([rental.status, rental.lines[0].returned_quantity], ['finished', 1]);
  });

  test('queues a checkout while the service is down and delivers it once when it is back', { timeout: 180_000 }, async () => {
    await cockpitAtStart();
    await kiosk.click(await kiosk.waitForElement('[role="tab"][data-mode="rental"]'));
    await pickRenter('Magasin Festival');
    await scan('ITM-GAF-003');
    await kiosk.waitForElement(basketHeading(1));

    await counter.standIn.stop();
    await waitFor(async () => (await indicatorStatus()) === 'offline', { timeout: 45_000, what: 'the indicator to show offline' });
    await kiosk.click(await kiosk.findElement(withText('button', "✓ VALIDER L'EMPRUNT")));
    await closeOverlay('Emprunt validé (hors ligne) !');
    await waitFor(async () => (await indicatorText()).includes('1 opération en attente'), {
      timeout: 15_000,
      what: 'the indicator to name the queued checkout',
    });

    // Back at the same address, with the data set it had before the outage.
    await counter.restartStandIn();
    await waitFor(async () => (await indicatorStatus()) === 'online', { timeout: 60_000, what: 'the queue to be delivered' });
    const { ledger } = await counter.standIn.call('GET', '/__stand-in/faults');
    assert.deepEqual(
      ledger.map((entry) => [entry.method, entry.path]),
      [['POST', '/kiosk/movements']],
    );
    assert.notEqual(ledger[0].key, null);
    const delivered = (await movementsOf('Magasin Festival')).filter((m) => m.lines.some((l) => l.name === 'Rouleau gaffer'));
    assert.deepEqual(
      delivered.map((m) => [m.kind, m.lines.map((l) => [l.name, l.quantity])]),
      [['consumption', [['Rouleau gaffer', 1]]]],
    );
  });

  test('a return queued while the service is down shows as waiting, counts as made, and is delivered once', { timeout: 180_000 }, async () => {
    await cockpitAtStart();
    // The fixture's rental of Equipe Cuisine: three talkies.
    const cuisine = (text) => ({ xpath: `//aside//button[contains(., "Equipe Cuisine") and contains(., "${text}")]` });
    await kiosk.waitForElement(cuisine('Talkie festival ×3'), { timeout: 30_000 });

    await counter.standIn.stop();
    await waitFor(async () => (await indicatorStatus()) === 'offline', { timeout: 45_000, what: 'the indicator to show offline' });
    await kiosk.click(await kiosk.findElement(cuisine('Talkie festival ×3')));
    // Two back, one kept.
    await kiosk.click(await kiosk.waitForElement('button[aria-label="Rendus : Talkie festival −"]'));
    await kiosk.click(await kiosk.findElement('button[aria-label="Conservés : Talkie festival +"]'));
    await kiosk.click(await kiosk.findElement(withText('button', '✓ RETOUR PARTIEL')));
    await closeOverlay('Retour validé (hors ligne) !');

    // At once: waiting in the activity, and the rental offers only the talkie still out.
    const entry = (mark) => ({ xpath: `//li[${mark}][contains(., "Retour — Equipe Cuisine") and contains(., "Talkie festival ×2")]` });
    await kiosk.waitForElement(entry('@data-queue-mark="waiting" and contains(., "en attente")'));
    await kiosk.click(await kiosk.waitForElement(cuisine("Retour en attente d'envoi")));
    await kiosk.waitForElement({ xpath: '//h3[contains(normalize-space(), "Talkie festival ×1")]' });
    await kiosk.waitForElement('[role="group"][aria-label="Talkie festival"]');
    assert.equal((await kiosk.findElements('button[aria-label="Rendus : Talkie festival −"]')).length, 0);
    await kiosk.click(await kiosk.findElement(withText('button', '← Annuler')));

    await counter.restartStandIn();
    await waitFor(async () => (await indicatorStatus()) === 'online', { timeout: 60_000, what: 'the queued return to be delivered' });
    await kiosk.waitForElement(entry('not(@data-queue-mark)'), { timeout: 15_000 });
    const { ledger } = await counter.standIn.call('GET', '/__stand-in/faults');
    assert.deepEqual(ledger.map((e) => e.path), ['/kiosk/movements/mov-5002/return-lines']);
    const [rental] = (await movementsOf('Equipe Cuisine')).filter((m) => m.id === 5002);
    assert.deepEqual([rental.status, rental.lines[0].returned_quantity, rental.lines[0].lost_quantity], ['ongoing', 2, 0]);
    const { results } = await counter.standIn.call('GET', '/api/v1/kiosk/search?q=talkie');
    // 12 talkies: 3 and 1 lent by the fixture, 2 back.
    assert.equal(results[0].available_quantity, 10);
    // The service now says what the queue said.
    await kiosk.waitForElement({ xpath: '//aside//button[contains(., "Equipe Cuisine") and contains(., "Talkie festival ×1") and not(contains(., "en attente"))]' });
  });
});
