// Bulk return, holders and the assisted checkout in Chromium, on the demo
// backend or on the HTTPS stand-in's fixture data sets where the demo cannot
// show the case.
import assert from 'node:assert/strict';
import { request } from 'node:https';
import { after, before, describe, it } from 'node:test';
import { startStandIn } from '../stand-in.mjs';
import { configEntry, screenshot, startEnvironment, withStoredState } from './harness.mjs';
import { seriousAxeViolations } from './screens-a11y.mjs';

let env;
let standIn;

before(async () => {
  [env, standIn] = await Promise.all([startEnvironment(), startStandIn()]);
});

after(async () => {
  await Promise.all([env?.close(), standIn?.stop()]);
});

/** A call to the stand-in from the test itself (its certificate is a throw-away test one). */
function standInCall(method, path) {
  return new Promise((resolve, reject) => {
    const req = request(new URL(path, standIn.url), { method, rejectUnauthorized: false }, (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, body: text === '' ? null : JSON.parse(text) }));
    });
    req.on('error', reject);
    req.end();
  });
}

async function loadFixture(name) {
  const { status } = await standInCall('POST', `/__stand-in/fixtures/${name}`);
  assert.equal(status, 204);
}

async function movementStatuses() {
  const { body } = await standInCall('GET', '/api/v1/movements');
  return Object.fromEntries(body.data.map((m) => [m.id, m.status]));
}

async function kioskAt(path, { url } = {}) {
  const kiosk = await env.newKiosk();
  await withStoredState(kiosk.page, env.baseUrl, configEntry(url ? { url } : {}), path);
  await kiosk.page.getByRole('navigation').waitFor();
  return kiosk;
}

/**
 * A keyboard-wedge burst with no text field focused: the key-downs and Enter
 * in one go inside the page, as fast as a scanner types them. Keys sent one by
 * one from here can stall past the scanner's 100 ms gap on a busy machine.
 */
async function scanBurst(page, code) {
  await page.evaluate((text) => {
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    for (const key of [...text, 'Enter']) {
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    }
  }, code);
}

const lineCard = (page, name) => page.getByRole('list', { name: /Retour groupé|Bulk return/ }).getByRole('listitem').filter({ hasText: name });

async function assertAccessible(page, view) {
  assert.deepEqual(await seriousAxeViolations(page), [], `axe-core on ${view}`);
}

describe('bulk return in Chromium', () => {
  it('returns three tools, one scanned twice, in one submission', async () => {
    await loadFixture('three-tools-lent');
    const { page, problems } = await kioskAt('/bulk-return', { url: `${standIn.url}/api/v1` });
    await page.getByRole('heading', { name: 'Retour groupé' }).waitFor();
    for (const code of ['ITM-MAG-001', 'ITM-TLK-002', 'itm-tlk-002', 'ITM-GAF-003']) {
      await scanBurst(page, code);
    }
    await page.getByRole('button', { name: 'Retourner 3 outil(s)' }).waitFor();
    assert.equal(await page.getByRole('textbox', { name: 'Quantity for Talkie festival' }).inputValue(), '2');
    assert.equal(await page.getByRole('textbox', { name: 'Quantity for Caisse magasin' }).inputValue(), '1');
    await assertAccessible(page, 'the bulk-return list');
    await screenshot(page, 'bulk-return-three-tools');

    await page.getByRole('button', { name: 'Retourner 3 outil(s)' }).click();
    await page.getByText('3 retournés, 0 en échec').waitFor();
    await page.getByText('Scannez des outils pour les ajouter ici.').waitFor();
    assert.deepEqual(await movementStatuses(), { 5001: 'finished', 5002: 'finished' });
    assert.deepEqual(problems, []);
  });

  it('asks which rental to close for a tool open on two, and closes the chosen one', async () => {
    await loadFixture('two-open-rentals');
    const { page, problems } = await kioskAt('/bulk-return', { url: `${standIn.url}/api/v1` });
    await page.getByRole('heading', { name: 'Retour groupé' }).waitFor();
    await scanBurst(page, 'ITM-MAG-001');
    await page.getByRole('button', { name: 'Retourner 1 outil(s)' }).click();
    await lineCard(page, 'Caisse magasin').getByText('Plusieurs emprunts ouverts — choisir lequel').waitFor();
    await assertAccessible(page, 'an ambiguous line');
    await screenshot(page, 'bulk-return-ambiguous');

    await page.getByRole('button', { name: 'Choisir un emprunt' }).click();
    const dialog = page.getByRole('dialog', { name: 'Quel emprunt clôturer ?' });
    const older = dialog.getByRole('button', { name: /Magasin Festival/ });
    await older.waitFor();
    assert.match(await older.innerText(), /Emprunt #5001 · En cours/);
    await dialog.getByRole('button', { name: /Equipe Cuisine/ }).waitFor();
    await assertAccessible(page, 'the rental chooser');
    await screenshot(page, 'bulk-return-chooser');
    await older.click();
    await lineCard(page, 'Caisse magasin').getByText('Emprunt #5001 sélectionné').waitFor();

    await page.getByRole('button', { name: 'Retourner 1 outil(s)' }).click();
    await page.getByText('1 retournés, 0 en échec').waitFor();
    assert.deepEqual(await movementStatuses(), { 5001: 'finished', 5002: 'ongoing' });
    assert.deepEqual(problems, []);
  });

  it('asks before leaving a non-empty list, by keyboard alone', async () => {
    const { page } = await kioskAt('/bulk-return');
    await scanBurst(page, 'ITM-MAG-001');
    await lineCard(page, 'Caisse magasin').waitFor();
    await page.getByRole('link', { name: 'Qui détient ?' }).click();
    const dialog = page.getByRole('dialog', { name: 'Quitter le retour groupé ?' });
    await dialog.waitFor();
    await assertAccessible(page, 'the leave confirmation');
    await screenshot(page, 'bulk-return-leave');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.match(page.url(), /\/bulk-return$/);
    await page.getByRole('link', { name: 'Qui détient ?' }).click();
    await dialog.getByRole('button', { name: 'Quitter et vider la liste' }).focus();
    await page.keyboard.press('Enter');
    await page.waitForURL('**/holders');
  });
});

describe('holders in Chromium', () => {
  it('lists the holders of a scanned code, typed into the focused field or delivered by the scanner', async () => {
    const { page, problems } = await kioskAt('/holders');
    const field = page.getByRole('searchbox', { name: 'Nom ou code…' });
    await field.waitFor();
    assert.equal(await field.evaluate((el) => el === document.activeElement), true);
    await page.keyboard.type('ITM-MAG-001', { delay: 8 });
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Caisse magasin' }).waitFor();
    await page.getByText('Magasin Festival').waitFor();
    await page.getByText('×1').waitFor();
    await assertAccessible(page, 'the holders list');
    await screenshot(page, 'holders-list');

    await page.getByRole('button', { name: 'Autre objet' }).click();
    await scanBurst(page, 'ITM-TLK-002');
    await page.getByRole('heading', { name: 'Talkie festival' }).waitFor();
    await page.getByText('Aucun emprunt en cours').waitFor();
    assert.deepEqual(problems, []);
  });
});
