// Every screen and dialog at the kiosk's 1280 x 800 and at 1024 x 768, in
// both languages, light and dark, on the HTTPS stand-in's busy depot (a
// basket of eight lines, a rental of six): screenshots to look at, and for
// each view the checks a volunteer would make: the confirm buttons and the
// first six basket lines in sight without scrolling the page, no control
// covered by another, no placeholder or name cut short, no serious axe violation,
// and on an English kiosk no French catalog text.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startStandIn } from '../stand-in.mjs';
import { configEntry, loadFixture, scanBurst, screenshot, startEnvironment, withStoredState } from './harness.mjs';
import { seriousAxeViolations } from './screens-a11y.mjs';
import { coveredControls, cutPlaceholders, cutTexts, frenchOnlyTexts, frenchOnPage, KIOSK_SIZES, outOfSight, pageScrolled } from './screens-layout.mjs';

// The label preview is a picture of the printout, in the label's own words and greys.
const LABEL_PREVIEW = '[data-testid="label-preview"]';
const BASKET_LINES = 'ul[aria-labelledby] > li';
// The name of a search result's card, in both languages.
const SEARCH_RESULT = /^Add .+ to cart/;
const TOOLS = ['ITM-MAG-001', 'ITM-TLK-002', 'ITM-GAF-003', 'ITM-RAL-004', 'ITM-PRO-005', 'ITM-BAR-006', 'ITM-TEN-007', 'ITM-GIL-008'];

let env;
let standIn;
let french;

before(async () => {
  [env, standIn, french] = await Promise.all([startEnvironment(), startStandIn(), frenchOnlyTexts()]);
});

after(async () => {
  await Promise.all([env?.close(), standIn?.stop()]);
});

const tab = (page, mode) => page.locator(`[role="tab"][data-mode="${mode}"]`);
const dialog = (page) => page.getByRole('dialog');

async function closeNotices(page) {
  const notices = page.locator('li[data-kind] button[aria-label]');
  while ((await notices.count()) > 0) await notices.first().click();
}

async function pickRenter(page, name) {
  await page.getByRole('textbox', { name: /bénévole|volunteer/i }).fill(name.split(' ').at(-1).toLowerCase());
  await page.getByRole('option', { name }).getByRole('button').click();
}

async function closeDialog(page) {
  await page.keyboard.press('Escape');
  await dialog(page).waitFor({ state: 'detached' });
}

/**
 * Looks at the current view at both sizes (or at `sizes`): what must be in
 * sight (`confirm`: the names of its confirm buttons; `basket`: its first
 * six lines; `results`: how many of the first search results), then the
 * other checks, then a screenshot. An open pop-over
 * (`popover`) covers what lies under it by design.
 */
function viewer(page, language, theme) {
  return async function view(name, { confirm = null, basket = false, results = 0, popover = false, sizes = KIOSK_SIZES } = {}) {
    for (const size of sizes) {
      await page.setViewportSize(size);
      // A frame for the layout to follow the new size.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const where = `${name} in ${language}, ${theme}, at ${size.width}x${size.height}`;
      await screenshot(page, `look-${name}-${language}-${theme}-${size.width}x${size.height}`);
      const seen = {
        confirmOutOfSight: confirm ? await outOfSight(page.getByRole('button', { name: confirm })) : [],
        basketLinesOutOfSight: basket ? await outOfSight(page.locator(BASKET_LINES), 6) : [],
        resultsOutOfSight: results > 0 ? await outOfSight(page.getByRole('button', { name: SEARCH_RESULT }), results) : [],
        pageScrolled: await pageScrolled(page),
        sidewaysScroll: await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth),
        covered: popover ? [] : await coveredControls(page),
        cutPlaceholders: await cutPlaceholders(page),
        cutTexts: await cutTexts(page),
        axe: await seriousAxeViolations(page, { exclude: [LABEL_PREVIEW] }),
        french: language === 'en' ? await frenchOnPage(page, french, [LABEL_PREVIEW]) : [],
      };
      assert.deepEqual(
        seen,
        { confirmOutOfSight: [], basketLinesOutOfSight: [], resultsOutOfSight: [], pageScrolled: false, sidewaysScroll: false, covered: [], cutPlaceholders: [], cutTexts: [], axe: [], french: [] },
        where,
      );
    }
  };
}

async function kiosk(language, theme) {
  await loadFixture(standIn, 'busy-depot');
  const { page, problems } = await env.newKiosk();
  await withStoredState(
    page,
    env.baseUrl,
    {
      ...configEntry({ url: `${standIn.url}/api/v1`, pin: '2468' }),
      'ledrona-kiosk-settings-storage': { state: { language, theme, printEnabled: true, showConsumptionMode: true }, version: 0 },
    },
    '/cockpit',
  );
  await page.getByRole('tablist').waitFor();
  return { page, problems, view: viewer(page, language, theme) };
}

const CONFIRM_CHECKOUT = /^✓ (VALIDER L'EMPRUNT|CONFIRM RENTAL)$/;
const CONFIRM_SALE = /^✓ (VALIDER LA VENTE|CONFIRM SALE)$/;
const CONFIRM_CONSUMPTION = /^✓ (VALIDER LA CONSOMMATION|CONFIRM CONSUMPTION)$/;
const CONFIRM_RETURN = /^(✓ VALIDER LE RETOUR|✓ CONFIRM RETURN|← Annuler|← Cancel)$/;

// The return lines whose counters neither stand in one column nor in one
// row (some wrapped under the others).
function unalignedCounters(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('li')]
      .map((line) => [...line.querySelectorAll('button[aria-label$=" −"]')].map((minus) => minus.getBoundingClientRect()))
      .filter((boxes) => boxes.length > 1)
      .filter((boxes) => new Set(boxes.map((b) => Math.round(b.left))).size > 1 && new Set(boxes.map((b) => Math.round(b.top))).size > 1)
      .map((boxes) => boxes.map((b) => `${Math.round(b.left)},${Math.round(b.top)}`).join(' ')),
  );
}

async function cockpitLooks(page, view) {
  await page.getByRole('textbox', { name: /bénévole|volunteer/i }).click();
  await page.getByText(/Bénévoles récents|Recent volunteers/).waitFor();
  await view('cockpit-renter-picker', { popover: true });
  await pickRenter(page, 'Equipe Cuisine');
  for (const code of TOOLS) await scanBurst(page, code);
  await page.getByRole('heading', { name: /\(8\)/ }).waitFor();
  await closeNotices(page);
  await view('cockpit-rental', { confirm: CONFIRM_CHECKOUT, basket: true, results: 2 });
  await tab(page, 'sale').click();
  await view('cockpit-sale', { confirm: CONFIRM_SALE, basket: true });
  await tab(page, 'consumption').click();
  await view('cockpit-consumption', { confirm: CONFIRM_CONSUMPTION, basket: true });
  await tab(page, 'return').click();
  await page.getByRole('heading', { name: /Talkie festival/ }).waitFor();
  await view('cockpit-return', { confirm: CONFIRM_RETURN });
  await tab(page, 'session').click();
  await page.getByRole('heading', { name: /Talkie festival/ }).waitFor();
  await view('cockpit-session', { confirm: /^(Valider la session|Confirm session)$/, basket: true });
  // Searching, the volunteer sees results beside a shorter basket.
  await page.getByRole('textbox', { name: /^(Recherche ou scan|Search or scan)$/ }).fill('an');
  await page.getByRole('button', { name: SEARCH_RESULT }).nth(1).waitFor();
  // The list may still be replaced by a later answer while the spinner turns.
  await page.waitForFunction(() => document.querySelector('[data-testid="search-spinner"]') === null);
  await view('cockpit-session-search', { confirm: /^(Valider la session|Confirm session)$/, results: 2 });
  await page.getByRole('textbox', { name: /^(Recherche ou scan|Search or scan)$/ }).fill('');
  for (const size of KIOSK_SIZES) {
    await page.setViewportSize(size);
    assert.deepEqual(await unalignedCounters(page), [], `return counters in line at ${size.width}x${size.height}`);
  }
}

async function cockpitDialogs(page, view) {
  await tab(page, 'rental').click();
  await page.getByRole('button', { name: /Étiquette bénévole|Volunteer label/ }).click();
  await page.locator(LABEL_PREVIEW).waitFor();
  await view('dialog-print', { confirm: /^(Imprimer|Print)$/ });
  await closeDialog(page);

  await page.getByRole('button', { name: /^(Lot|Batch)$/ }).click();
  const search = dialog(page).getByRole('searchbox');
  await search.fill('an');
  const results = dialog(page).locator('ul button[aria-pressed="false"]');
  await results.first().waitFor();
  // The dialog hangs from its top edge: its field stays under the finger as the selection grows.
  const fieldTop = () => search.evaluate((el) => el.getBoundingClientRect().top);
  const top = await fieldTop();
  for (let picked = 0; picked < 3; picked += 1) await results.first().click();
  await dialog(page).getByRole('button', { name: /3 (étiquettes|labels)/ }).waitFor();
  assert.equal(await fieldTop(), top, 'the batch search field stays put');
  await view('dialog-batch-print', { confirm: /3 (étiquettes|labels)/ });
  await closeDialog(page);

  await page.getByRole('button', { name: /Créer un nouvel outil|Create a new tool/ }).click();
  await dialog(page).getByRole('checkbox').waitFor();
  await view('dialog-create-item', { confirm: /^(Créer l'outil|Create tool)$/ });
  await closeDialog(page);

  await page.getByRole('button', { name: /Créer une variante|Create a serialized variant/ }).click();
  await dialog(page).locator('input').first().waitFor();
  await view('dialog-create-variant');
  await closeDialog(page);

  await page.getByRole('button', { name: /Modifier le code|Change code/ }).first().click();
  await dialog(page).getByRole('button', { name: /^(Enregistrer le code|Save code)$/ }).waitFor();
  await view('dialog-change-code', { confirm: /^(Enregistrer le code|Save code)$/ });
  await closeDialog(page);

  // Narrow windows: open rentals and activity in a drawer.
  await page.setViewportSize(KIOSK_SIZES[1]);
  await page.getByRole('button', { name: /^(Emprunts ouverts|Open rentals)/ }).click();
  await dialog(page).getByRole('heading', { name: /Activité récente|Recent activity/ }).waitFor();
  await view('dialog-open-rentals', { sizes: [KIOSK_SIZES[1]] });
  await closeDialog(page);

  await page.getByRole('button', { name: /Accès aux paramètres|Access settings/ }).click();
  await dialog(page).getByRole('button', { name: /^(Annuler|Cancel)$/ }).waitFor();
  await view('dialog-pin', { confirm: /^(Annuler|Cancel)$/ });
  await closeDialog(page);
}

async function otherScreens(page, view) {
  await page.getByRole('link', { name: /Retour groupé|Bulk return/ }).click();
  await page.getByRole('heading', { level: 1, name: /Retour groupé|Bulk return/ }).waitFor();
  await scanBurst(page, 'ITM-GIL-008');
  await scanBurst(page, 'ITM-MAG-001');
  await page.getByRole('button', { name: /2 (outil|item)/ }).click();
  await page.locator('[data-border="red"]').waitFor();
  await scanBurst(page, 'ITM-EXT-009');
  await page.getByRole('textbox', { name: 'Quantity for Extincteur' }).waitFor();
  await closeNotices(page);
  await view('bulk-return', { confirm: /^(Retourner|Return) 2/ });
  await page.getByRole('link', { name: /Qui détient|Who has what/ }).click();
  await dialog(page).getByRole('button', { name: /Quitter et vider|Leave and clear/ }).waitFor();
  await view('dialog-leave-bulk-return', { confirm: /Quitter et vider|Leave and clear/ });
  await dialog(page).getByRole('button', { name: /Quitter et vider|Leave and clear/ }).click();

  await page.getByRole('heading', { level: 1, name: /Qui détient quoi|Who has what/ }).waitFor();
  await page.getByRole('searchbox').fill('caisse');
  await page.getByText('Magasin Festival').waitFor();
  await view('holders');

  await page.getByRole('link', { name: /Mode assisté|Assisted mode/ }).click();
  await page.getByText('1 / 3').waitFor();
  await pickRenter(page, 'Equipe Scene');
  await page.getByRole('button', { name: /Suivant|Next/ }).click();
  await page.getByText('2 / 3').waitFor();
  // One lookup at a time: a code that comes during one is dropped.
  await scanBurst(page, 'ITM-TLK-002');
  await page.getByText('Talkie festival').waitFor();
  await scanBurst(page, 'ITM-GAF-003');
  await page.getByText('Rouleau gaffer').waitFor();
  await page.waitForFunction(() => document.querySelector('[data-flash]') === null);
  await closeNotices(page);
  await view('wizard-items', { confirm: /^(Suivant|Next)$/ });
  await page.getByRole('button', { name: /Suivant|Next/ }).click();
  await view('wizard-review', { confirm: /^(Valider l’emprunt|Confirm rental)$/ });

  // A tool open on two rentals: the bulk return asks which one to close.
  await loadFixture(standIn, 'two-open-rentals');
  await page.getByRole('link', { name: /Retour groupé|Bulk return/ }).click();
  await page.getByRole('heading', { level: 1, name: /Retour groupé|Bulk return/ }).waitFor();
  await scanBurst(page, 'ITM-MAG-001');
  await page.getByRole('button', { name: /^(Retourner|Return) 1/ }).click();
  const choose = page.getByRole('button', { name: /^(Choisir un emprunt|Choose a rental)$/ });
  await choose.waitFor();
  // A click on a notice, outside the dialog, would shut it.
  await closeNotices(page);
  await choose.click();
  await dialog(page).getByRole('button', { name: /Equipe Cuisine/ }).waitFor();
  await view('dialog-rental-chooser');
  assert.equal(await dialog(page).count(), 1, 'the rental chooser stayed open');
}

describe('every screen and dialog at both sizes, in both languages, light and dark', () => {
  for (const language of ['fr', 'en']) {
    for (const theme of ['light', 'dark']) {
      it(`in ${language}, ${theme}`, async () => {
        const { page, problems, view } = await kiosk(language, theme);
        await cockpitLooks(page, view);
        await cockpitDialogs(page, view);
        await otherScreens(page, view);
        assert.deepEqual(problems, []);
      });
    }
  }
});
