// Returns that tell the truth, in Chromium against the HTTPS stand-in: a
// rental given back in two steps ends settled with the stock exact; a bulk
// return books only what is still out; the service refuses an over-return;
// after a checkout the item search shows the service's stock; after a
// restart the open rentals are the service's, not the stored copy's.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { configEntry, loadFixture, scanBurst, screenshot, standInCall, useStandInEnvironment, withStoredState } from './harness.mjs';

const shared = useStandInEnvironment();

const api = (method, path, body) => standInCall(shared.standIn, method, `/api/v1${path}`, body);

/** A fresh demo data set with a rental of Equipe Cuisine (renter 2); its id. */
async function lendToCuisine(lines) {
  assert.equal((await standInCall(shared.standIn, 'POST', '/__stand-in/reset')).status, 204);
  const { status, body } = await api('POST', '/kiosk/movements', { kind: 'rental', renter_id: 2, status: 'ongoing', lines });
  assert.equal(status, 201);
  return body;
}

const returnBody = (lines) => ({
  lines: lines.map(([item_id, quantity, lost_quantity = 0]) => ({ item_id, quantity, lost_quantity, damaged_quantity: 0, sold_quantity: 0, note: null })),
});

async function available() {
  const { body } = await api('GET', '/kiosk/search?q=*');
  return Object.fromEntries(body.results.map((item) => [item.name, item.available_quantity]));
}

async function movement(id) {
  const { body } = await api('GET', '/movements');
  return body.data.find((m) => m.id === id);
}

async function open(path, stored = {}) {
  const kiosk = await shared.env.newKiosk();
  await withStoredState(kiosk.page, shared.env.baseUrl, { ...configEntry({ url: `${shared.standIn.url}/api/v1` }), ...stored }, path);
  return kiosk;
}

/** The query cache as the kiosk stored it a moment ago, holding these open rentals. */
function storedOpenRentals(rentals) {
  const now = Date.now();
  const state = { data: rentals, dataUpdateCount: 1, dataUpdatedAt: now, error: null, errorUpdateCount: 0, errorUpdatedAt: 0, fetchFailureCount: 0, fetchFailureReason: null, fetchMeta: null, isInvalidated: false, status: 'success', fetchStatus: 'idle' };
  const queries = [{ queryKey: ['open-rentals'], queryHash: '["open-rentals"]', state }];
  return { 'ledrona-kiosk:query-cache': { buster: 'v2', timestamp: now, clientState: { mutations: [], queries } } };
}

const tab = (page, mode) => page.locator(`[role="tab"][data-mode="${mode}"]`);
const stepper = (page, label, sign) => page.getByRole('button', { name: `${label} ${sign}` });

async function pickRenter(page, name) {
  await page.getByRole('textbox', { name: /bénévole/i }).fill(name.split(' ').at(-1).toLowerCase());
  await page.getByRole('option', { name }).getByRole('button').click();
}

async function confirmAndClose(page, button, message) {
  await page.getByRole('button', { name: button }).click();
  await page.getByText(message).waitFor();
  await page.keyboard.press('Enter');
  await page.getByText(message).waitFor({ state: 'detached' });
}

describe('returns in Chromium against the HTTPS stand-in', () => {
  it('takes a rental back in two steps: the second starts from what is still out, and the stock ends exact', async () => {
    const rental = await lendToCuisine([
      { item_id: 101, quantity: 2 },
      { item_id: 102, quantity: 3 },
    ]);
    assert.deepEqual(await available(), { 'Caisse magasin': 1, 'Talkie festival': 9, 'Rouleau gaffer': 30 });
    const { page, problems } = await open('/cockpit');
    await tab(page, 'return').click();
    await pickRenter(page, 'Equipe Cuisine');

    // First: 1 caisse back and 1 lost; 2 talkies back, 1 kept.
    await stepper(page, 'Rendus : Caisse magasin', '−').click();
    await stepper(page, 'Perdus : Caisse magasin', '+').click();
    await stepper(page, 'Rendus : Talkie festival', '−').click();
    await page.getByText("Retour partiel — 1 unité restera ouverte sur l'emprunt.").waitFor();
    await stepper(page, 'Conservés : Talkie festival', '+').click();
    assert.equal(await stepper(page, 'Conservés : Talkie festival', '+').isDisabled(), true);
    await confirmAndClose(page, '✓ RETOUR PARTIEL', 'Retour validé !');

    // The open rentals were asked again: what is still out, the caisses settled.
    const card = page.locator('aside').getByRole('button', { name: /Equipe Cuisine/ });
    await card.getByText('Caisse magasin : réglé, Talkie festival ×1').waitFor();
    await card.click();
    await page.getByText('Réglé', { exact: true }).waitFor();
    await page.getByRole('heading', { name: /Talkie festival ×1/ }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Rendus : Caisse magasin +' }).count(), 0);
    await screenshot(page, 'returns-second-step');
    await confirmAndClose(page, '✓ VALIDER LE RETOUR', 'Retour validé !');

    // 4 caisses: 1 lost, 1 still on rental 5001; every talkie back.
    assert.deepEqual(await available(), { 'Caisse magasin': 2, 'Talkie festival': 12, 'Rouleau gaffer': 30 });
    const settled = await movement(rental.id);
    assert.equal(settled.status, 'finished');
    assert.deepEqual(settled.lines.map((l) => [l.returned_quantity, l.lost_quantity]), [[1, 1], [3, 0]]);
    await page.locator('aside').getByRole('button', { name: /Equipe Cuisine/ }).waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
  });

  it('names each serial-numbered unit of a rental by its serial number on its return line', async () => {
    await loadFixture(shared.standIn, 'lent-with-units');
    const { body: renter } = await api('POST', '/renters', { name: 'Equipe Son' });
    const units = [9001, 9002].map((id) => ({ item_id: 102, quantity: 1, item_variant_id: id }));
    await api('POST', '/kiosk/movements', { kind: 'rental', renter_id: renter.data.id, status: 'ongoing', lines: units });
    const { page, problems } = await open('/cockpit');
    await tab(page, 'return').click();
    await pickRenter(page, 'Equipe Son');
    for (const serial of ['TLK-SN-1', 'TLK-SN-2']) await page.getByRole('group', { name: `Talkie festival — ${serial}` }).waitFor();
    assert.deepEqual(problems, []);
  });

  it('refuses an over-return sent by hand with 422, and changes nothing', async () => {
    const rental = await lendToCuisine([{ item_id: 102, quantity: 3 }]);
    assert.equal((await api('POST', `/kiosk/movements/${rental.uuid}/return-lines`, returnBody([[102, 2]]))).status, 200);
    const refused = await api('POST', `/kiosk/movements/${rental.uuid}/return-lines`, returnBody([[102, 2]]));
    assert.equal(refused.status, 422);
    assert.equal(refused.body.message, `Cannot take back 2 × Talkie festival: only 1 still out on rental #${rental.id}.`);
    assert.equal((await available())['Talkie festival'], 11);
    assert.deepEqual((await movement(rental.id)).lines.map((l) => l.returned_quantity), [2]);
  });

  it('books a bulk return on a partly returned rental only for what is still out', async () => {
    const rental = await lendToCuisine([{ item_id: 102, quantity: 3 }]);
    await api('POST', `/kiosk/movements/${rental.uuid}/return-lines`, returnBody([[102, 2]]));
    const { page, problems } = await open('/bulk-return');
    await page.getByRole('heading', { name: 'Retour groupé' }).waitFor();
    await scanBurst(page, 'ITM-TLK-002');
    await scanBurst(page, 'ITM-TLK-002');
    const quantity = page.getByRole('textbox', { name: 'Quantity for Talkie festival' });
    await page.waitForFunction(() => document.querySelector('input[aria-label="Quantity for Talkie festival"]')?.value === '2');

    // Two talkies, but the rental holds one: refused whole, the line says why.
    await page.getByRole('button', { name: 'Retourner 1 outil' }).click();
    const reason = `Cannot take back 2 × Talkie festival: only 1 still out on rental #${rental.id}.`;
    await page.getByRole('list', { name: 'Retour groupé' }).getByText(reason).waitFor();
    assert.equal((await available())['Talkie festival'], 11);

    await page.getByRole('button', { name: 'Quantity for Talkie festival −' }).click();
    assert.equal(await quantity.inputValue(), '1');
    await page.getByRole('button', { name: 'Retourner 1 outil' }).click();
    await page.getByText('1 retournés, 0 en échec').waitFor();
    assert.equal((await available())['Talkie festival'], 12);
    assert.equal((await movement(rental.id)).status, 'finished');
    assert.deepEqual(problems, []);
  });

  it("shows the service's available quantity in the item search after a checkout", async () => {
    await standInCall(shared.standIn, 'POST', '/__stand-in/reset');
    const { page, problems } = await open('/cockpit');
    await pickRenter(page, 'Equipe Cuisine');
    const search = page.getByLabel('Recherche ou scan');
    await search.fill('talkie');
    const result = page.getByRole('button', { name: 'Add Talkie festival to cart' });
    await result.getByText('Dispo : 12').waitFor();
    await result.click();
    await page.getByRole('button', { name: 'Quantity for Talkie festival +' }).click();
    await confirmAndClose(page, "✓ VALIDER L'EMPRUNT", 'Emprunt validé !');

    // The same search again: the result is the service's, not the one from before the checkout.
    await pickRenter(page, 'Equipe Scene');
    await page.getByLabel('Recherche ou scan').fill('talkie');
    await page.getByRole('button', { name: 'Add Talkie festival to cart' }).getByText('Dispo : 10').waitFor();
    assert.equal((await available())['Talkie festival'], 10);
    assert.deepEqual(problems, []);
  });

  it('asks the service for the open rentals at a restart, even when the stored copy is recent', async () => {
    await standInCall(shared.standIn, 'POST', '/__stand-in/reset');
    const gone = { id: 4999, uuid: 'mov-4999', status: 'ongoing', note: null, expected_return_at: null, created_at: new Date().toISOString(), renter: { id: 3, uuid: 'renter-3', name: 'Equipe Scene' }, items: [{ item_id: 102, name: 'Talkie festival', quantity: 5, returned_quantity: 0, lost_quantity: 0, is_consumable: false }] };
    const { page, problems } = await open('/cockpit', storedOpenRentals([gone]));
    const panel = page.locator('aside');
    await panel.getByRole('button', { name: /Magasin Festival/ }).waitFor();
    await panel.getByRole('button', { name: /Equipe Scene/ }).waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
  });
});
