// The cockpit in Chromium against the HTTPS stand-in: scans, the holder's
// rentals, a partial return, a session, the drawer and the dialogs. Its looks
// at both sizes, in both languages, light and dark: looks.test.mjs.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { kioskOnStandIn, scanBurst, screenshot, standInMovements, useStandInEnvironment } from './harness.mjs';
import { seriousAxeViolations } from './screens-a11y.mjs';
import { coveredControls, KIOSK_SIZES } from './screens-layout.mjs';

// Keys of a burst this far apart: a scanner's pace, well inside its 100 ms gap.
const KEY_GAP_MS = 4;

const shared = useStandInEnvironment();

async function cockpit({ fixture = 'lent-with-units', settings = {} } = {}) {
  const kiosk = await kioskOnStandIn(shared, { fixture, settings });
  await kiosk.page.getByRole('tablist').waitFor();
  return kiosk;
}

async function pickRenter(page, name) {
  const picker = page.getByRole('textbox', { name: /bénévole|volunteer/i });
  await picker.fill(name.split(' ').at(-1).toLowerCase());
  await page.getByRole('option', { name }).getByRole('button').click();
  await page.getByText(name, { exact: true }).first().waitFor();
}

const toast = (page, text) => page.getByRole('status').filter({ hasText: text });
const tab = (page, mode) => page.locator(`[role="tab"][data-mode="${mode}"]`);

// The label preview is a picture of the printout, in the label's own print
// greys; its name and code are its accessible name.
const LABEL_PREVIEW = '[data-testid="label-preview"]';

async function assertAccessible(page, view) {
  assert.deepEqual(await seriousAxeViolations(page, { exclude: [LABEL_PREVIEW] }), [], `axe-core on ${view}`);
}

/** The body the next request to a path ending in `suffix` carries. */
function nextPostBody(page, suffix) {
  return page.waitForRequest((r) => r.method() === 'POST' && new URL(r.url()).pathname.endsWith(suffix)).then((r) => r.postDataJSON());
}

describe('the cockpit at start in Chromium', () => {
  it('has the renter field focused with its recent renters shut, and nothing covers a control', async () => {
    const { page, problems } = await cockpit();
    const field = page.getByRole('textbox', { name: /bénévole|volunteer/i });
    await page.getByRole('heading', { name: 'Emprunts ouverts' }).waitFor();
    assert.equal(await field.evaluate((el) => el === document.activeElement), true);
    for (const size of KIOSK_SIZES) {
      await page.setViewportSize(size);
      assert.equal(await page.getByText('Bénévoles récents').count(), 0);
      assert.deepEqual(await coveredControls(page), [], `${size.width}x${size.height}`);
      await assertAccessible(page, `the cockpit at start ${size.width}x${size.height}`);
      await screenshot(page, `cockpit-start-${size.width}x${size.height}`);
    }
    // A press on the field opens them; a press beside shuts them and the tabs are in reach.
    await page.setViewportSize(KIOSK_SIZES[0]);
    await field.click();
    await page.getByText('Bénévoles récents').waitFor();
    await page.getByRole('heading', { name: 'Activité récente' }).click();
    await page.getByText('Bénévoles récents').waitFor({ state: 'detached' });
    await tab(page, 'return').click();
    assert.equal(await tab(page, 'return').getAttribute('aria-selected'), 'true');
    assert.deepEqual(problems, []);
  });
});

describe('cockpit scans in Chromium', () => {
  it('adds a scanned unit and an item, and refuses the same unit twice', async () => {
    const { page, problems } = await cockpit();
    await scanBurst(page, 'TLK-SN-1', KEY_GAP_MS);
    await toast(page, 'Talkie festival ajouté au panier').waitFor();
    await page.getByText('SN: TLK-SN-1').waitFor();

    await scanBurst(page, 'TLK-SN-1', KEY_GAP_MS);
    await toast(page, 'Cet exemplaire est déjà dans le panier').waitFor();
    await scanBurst(page, 'ITM-GAF-003', KEY_GAP_MS);
    await toast(page, 'Rouleau gaffer ajouté au panier').waitFor();
    await page.getByRole('heading', { name: 'Panier (2)' }).waitFor();
    assert.equal(await page.getByText('SN: TLK-SN-1').count(), 1);
    // The tab's count follows a frame after the basket.
    await tab(page, 'rental').getByText('2', { exact: true }).waitFor();
    assert.equal(await tab(page, 'rental').innerText(), 'Location\n2');
    await assertAccessible(page, 'the cockpit with a basket');
    assert.deepEqual(problems, []);
  });

  it('opens the holder of a lent item in return mode and names the other holder', async () => {
    const { page, problems } = await cockpit();
    await tab(page, 'return').click();
    await scanBurst(page, 'ITM-TLK-002', KEY_GAP_MS);
    // The newest rental holds one talkie; the older one three.
    await toast(page, 'Talkie festival is also held by: Equipe Cuisine (3)').waitFor();
    await page.getByRole('button', { name: 'Changer' }).waitFor();
    await page.getByText('Equipe Scene', { exact: true }).first().waitFor();
    assert.equal(await tab(page, 'return').getAttribute('aria-selected'), 'true');
    // Its one rental is chosen at once: one talkie, so the three choice buttons.
    await page.getByRole('group', { name: 'Talkie festival' }).getByRole('button', { name: 'Rendu' }).waitFor();
    await page.getByText('1 emprunt en cours').waitFor();
    await assertAccessible(page, 'the return detail of a single unit');
    assert.deepEqual(problems, []);
  });
});

describe('returns and sessions in Chromium', () => {
  it('returns part of a three-unit line: sends returned and lost, keeps the rest open, and keeps the note', async () => {
    const { page, problems } = await cockpit();
    await tab(page, 'return').click();
    await pickRenter(page, 'Equipe Cuisine');
    await page.getByRole('heading', { name: /Talkie festival/ }).waitFor();
    // Each counter starts with every unit returned; one lost, one kept.
    await page.getByRole('button', { name: 'Rendus : Talkie festival −' }).click();
    await page.getByRole('button', { name: 'Rendus : Talkie festival −' }).click();
    await page.getByRole('button', { name: 'Perdus : Talkie festival +' }).click();
    await page.getByRole('button', { name: 'Conservés : Talkie festival +' }).click();
    await page.getByText("Retour partiel — 1 unité restera ouverte sur l'emprunt.").waitFor();
    await page.getByRole('textbox', { name: 'Note de retour' }).fill('Antenne tordue');
    await assertAccessible(page, 'a partial return');
    await screenshot(page, 'cockpit-partial-return');

    const sent = nextPostBody(page, '/return-lines');
    await page.getByRole('button', { name: '✓ RETOUR PARTIEL' }).click();
    assert.deepEqual((await sent).lines, [
      { item_id: 102, quantity: 1, lost_quantity: 1, damaged_quantity: 0, sold_quantity: 0, note: null },
    ]);
    const overlay = page.getByText('Retour validé !');
    await overlay.waitFor();
    await assertAccessible(page, 'the success overlay');
    assert.deepEqual(await coveredControls(page), []);
    await screenshot(page, 'cockpit-success-overlay');
    await page.keyboard.press('Enter');
    await overlay.waitFor({ state: 'detached' });
    await page.getByText('Choisissez un bénévole ou un emprunt').waitFor();
    // The note has no wire field: it stays in the activity entry.
    await page.getByText('Talkie festival ×1 (1 perdu) — Note : Antenne tordue').waitFor();

    const rental = (await standInMovements(shared.standIn)).find((m) => m.renter?.name === 'Equipe Cuisine');
    assert.deepEqual(
      { status: rental.status, line: [rental.lines[0].quantity, rental.lines[0].returned_quantity, rental.lines[0].lost_quantity] },
      { status: 'ongoing', line: [3, 1, 1] },
    );
    assert.deepEqual(problems, []);
  });

  it('posts both halves of a session: the return of the open rental and a new checkout', async () => {
    const { page, problems } = await cockpit();
    await pickRenter(page, 'Equipe Cuisine');
    await tab(page, 'session').click();
    await page.getByRole('heading', { name: /Talkie festival/ }).waitFor();
    await page.getByLabel('Recherche ou scan').fill('gaffer');
    await page.getByRole('button', { name: 'Add Rouleau gaffer to cart' }).click();
    await page.getByRole('heading', { name: 'Panier (1)' }).waitFor();
    await assertAccessible(page, 'the session view');
    await screenshot(page, 'cockpit-session');

    const returned = nextPostBody(page, '/return-lines');
    const lent = nextPostBody(page, '/kiosk/movements');
    await page.getByRole('button', { name: 'Valider la session' }).click();
    assert.deepEqual((await returned).lines.map((l) => [l.item_id, l.quantity, l.lost_quantity]), [[102, 3, 0]]);
    const checkout = await lent;
    assert.deepEqual([checkout.renter_id, checkout.lines], [2, [{ item_id: 103, quantity: 1 }]]);
    // The overlay names both halves.
    await page.getByText('Retour validé ! Emprunt validé !').waitFor();

    const movements = await standInMovements(shared.standIn);
    const ofCuisine = movements.filter((m) => m.renter?.name === 'Equipe Cuisine');
    assert.deepEqual(
      ofCuisine.map((m) => [m.lines.map((l) => l.name).join(), m.status === 'finished']),
      [
        ['Rouleau gaffer', false],
        ['Talkie festival', true],
      ],
    );
    assert.deepEqual(problems, []);
  });
});

describe('drawer and dialogs in Chromium', () => {
  it('opens the open rentals in a drawer on a narrow window and picks one', async () => {
    const { page, problems } = await cockpit();
    await page.setViewportSize({ width: 1024, height: 768 });
    await page.getByRole('button', { name: /^Emprunts ouverts/ }).click();
    const drawer = page.getByRole('dialog', { name: 'Emprunts ouverts' });
    await drawer.getByText('Equipe Scene').waitFor();
    await assertAccessible(page, 'the open-rentals drawer');
    await screenshot(page, 'cockpit-drawer');
    await drawer.getByRole('button', { name: /Equipe Scene/ }).click();
    await drawer.waitFor({ state: 'detached' });
    assert.equal(await tab(page, 'return').getAttribute('aria-selected'), 'true');
    await page.getByRole('group', { name: 'Talkie festival' }).waitFor();
    assert.deepEqual(problems, []);
  });

  it('opens the label, batch-print and create dialogs without an accessibility fault', async () => {
    const { page, problems } = await cockpit({ settings: { printEnabled: true } });
    await pickRenter(page, 'Equipe Cuisine');
    for (const [open, title] of [
      [page.getByRole('button', { name: 'Étiquette bénévole' }), /étiquette/i],
      [page.getByRole('button', { name: 'Lot' }), /lot/i],
      [page.getByRole('button', { name: 'Créer un nouvel outil' }), /outil/i],
    ]) {
      await open.click();
      const dialog = page.getByRole('dialog', { name: title });
      await dialog.waitFor();
      await assertAccessible(page, `the dialog ${title}`);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
    }
    assert.deepEqual(problems, []);
  });
});
