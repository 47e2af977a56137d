import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { build } from 'vite';
import { REPO, screenshot, startEnvironment, withStoredState } from './harness.mjs';

// No kiosk screen shows the checkout pane yet: this test builds a page of
// its own (checkout-host/) that puts the lending pieces together on the demo
// backend, and drives it in Chromium.

const SYNONYMS = 'gaffer: scotch, ruban adhésif';

let env;
let distDir;

before(async () => {
  distDir = await mkdtemp(join(tmpdir(), 'ledrona-checkout-host-'));
  await build({
    configFile: false,
    root: join(REPO, 'e2e/browser/checkout-host'),
    logLevel: 'warn',
    plugins: [react(), tailwindcss()],
    build: { outDir: distDir, emptyOutDir: true, target: 'es2022' },
  });
  env = await startEnvironment({ distDir });
});

after(async () => {
  await env?.close();
  if (distDir) await rm(distDir, { recursive: true, force: true });
});

/** Every movement of the page's demo data set, oldest first. */
async function demoMovements(page) {
  return page.evaluate(() => {
    const outcome = window.ledronaDemo.handle({ method: 'get', url: '/movements' }, 'demo');
    return outcome.reply.body.data
      .map((m) => ({ kind: m.kind, status: m.status, renter: m.renter?.name ?? null, lines: m.lines.map((l) => [l.name, l.quantity]) }))
      .reverse();
  });
}

describe('checkout in Chromium on the demo backend', () => {
  it('picks a renter, finds a consumable through a synonym, confirms, and records two movements and the activity', async () => {
    const { page, problems } = await env.newKiosk();
    await withStoredState(
      page,
      env.baseUrl,
      { 'ledrona-kiosk-settings-storage': { state: { searchSynonyms: SYNONYMS }, version: 0 } },
      '/index.html',
    );

    const picker = page.getByRole('textbox', { name: 'Nom ou prénom du bénévole' });
    await picker.fill('cuisine');
    await page.getByRole('option', { name: 'Equipe Cuisine' }).waitFor();
    await picker.press('ArrowDown');
    await picker.press('Enter');
    await page.getByRole('button', { name: 'Changer' }).waitFor();

    const search = page.getByLabel('Recherche ou scan');
    await search.fill('talkie');
    await page.getByRole('button', { name: 'Add Talkie festival to cart' }).click();
    // "ruban adhesif" (no accent) is an alias of gaffer.
    await search.fill('ruban adhesif');
    const gaffer = page.getByRole('button', { name: 'Add Rouleau gaffer to cart' });
    await gaffer.waitFor();
    // The results of the previous search may still be leaving the column.
    const addButtons = page.getByRole('button', { name: /^Add .* to cart/ });
    for (let tries = 0; (await addButtons.count()) !== 1 && tries < 50; tries++) await page.waitForTimeout(100);
    assert.equal(await addButtons.count(), 1);
    await gaffer.click();

    await page.getByText('Le panier contient 1 article à rendre et 1 consommable — deux mouvements seront créés automatiquement.').waitFor();
    await screenshot(page, 'checkout-basket');
    const before = await demoMovements(page);
    await page.getByRole('button', { name: "✓ VALIDER L'EMPRUNT" }).click();
    await page.getByRole('status').filter({ hasText: 'Emprunt validé ! Pour Equipe Cuisine' }).waitFor();

    const movements = await demoMovements(page);
    assert.deepEqual(movements.slice(before.length), [
      { kind: 'rental', status: 'draft', renter: 'Equipe Cuisine', lines: [['Talkie festival', 1]] },
      { kind: 'consumption', status: 'draft', renter: 'Equipe Cuisine', lines: [['Rouleau gaffer', 1]] },
    ]);

    const activity = page.getByRole('region', { name: 'activity' });
    await activity.getByText('Emprunt — Equipe Cuisine').waitFor();
    await activity.getByText('Talkie festival ×1, Rouleau gaffer ×1').waitFor();
    await activity.getByText("à l'instant").waitFor();
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('ledrona-kiosk-activity-storage')));
    assert.equal(stored.version, 0);
    assert.deepEqual(
      stored.state.entries.map((e) => [e.type, e.label, e.detail]),
      [['checkout', 'Emprunt — Equipe Cuisine', 'Talkie festival ×1, Rouleau gaffer ×1']],
    );

    // The open rentals were fetched again: the new rental is listed, the consumption, never handed back, is not.
    const rentals = page.getByRole('region', { name: 'open-rentals' });
    await rentals.getByText('Talkie festival ×1').waitFor();
    assert.equal(await rentals.getByText(/Rouleau gaffer/).count(), 0);
    await screenshot(page, 'checkout-confirmed');
    assert.deepEqual(problems, []);
  });
});
