// A bulk return in the real kiosk window: scanner bursts typed into the
// window, the lookups and the submission sent through the host's HTTP service
// to the HTTPS stand-in.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { Keys, startKioskOnStandIn, waitFor, withText } from './harness.mjs';

const TOKEN = 'bulk-return-token';

describe('bulk return in the kiosk window', () => {
  let counter;
  let kiosk;

  before(async () => {
    counter = await startKioskOnStandIn({ token: TOKEN, fixture: 'three-tools-lent' });
    ({ kiosk } = counter);
  });

  after(() => counter?.stop());

  /** The stand-in's movements, read by the test itself over HTTPS. */
  const movementStatuses = async () =>
    Object.fromEntries((await counter.standIn.call('GET', '/api/v1/movements')).data.map((m) => [m.id, m.status]));

  const quantityOf = (name) =>
    kiosk.execute('return document.querySelector(`input[aria-label="Quantity for ${arguments[0]}"]`)?.value ?? null', name);

  const listedUnits = () =>
    kiosk.execute(
      'return [...document.querySelectorAll(\'input[aria-label^="Quantity for "]\')].reduce((sum, field) => sum + Number(field.value), 0)',
    );

  test('three tools, one scanned twice, go back in one submission', async () => {
    await kiosk.waitForPath('/cockpit', { timeout: 20000 });
    await kiosk.click(await kiosk.waitForElement('nav a[href="/bulk-return"]'));
    await kiosk.waitForElement(withText('h1', 'Retour groupé'));

    const codes = ['ITM-MAG-001', 'ITM-TLK-002', 'ITM-TLK-002', 'ITM-GAF-003'];
    for (const [index, code] of codes.entries()) {
      // One burst: the keys and Enter in one action sequence, as a scanner types them.
      await kiosk.typeKeys(`${code}${Keys.enter}`);
      await waitFor(async () => (await listedUnits()) === index + 1, { what: `${index + 1} units listed after ${code}` });
    }
    assert.deepEqual(
      [await quantityOf('Caisse magasin'), await quantityOf('Talkie festival'), await quantityOf('Rouleau gaffer')],
      ['1', '2', '1'],
    );

    await kiosk.click(await kiosk.findElement(withText('button', 'Retourner 3 outils')));
    await kiosk.waitForElement(withText('p', '3 retournés, 0 en échec'));
    await kiosk.waitForElement(withText('p', 'Scannez des outils pour les ajouter ici.'));
    assert.deepEqual(await movementStatuses(), { 5001: 'finished', 5002: 'finished' });
  });
});
