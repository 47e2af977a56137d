import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { freePort, startStandIn } from '../stand-in.mjs';
import { screenshot, startEnvironment, withStoredState } from './harness.mjs';
import { accessibilityProblems } from './screens-a11y.mjs';

const STAND_IN_TOKEN = 'e2e-stand-in-token';
const PAYLOAD = {
  version: 1,
  apiBaseUrl: 'https://depot.ledrona.ch/api/v1',
  apiToken: 'abcd0123456789012345678901234567890wxyz',
  pin: '2580',
  printer: { name: 'Zebra_GK420', widthMm: 62, heightMm: 40 },
};

const encode = (payload) => `LDR-CFG:1:${Buffer.from(JSON.stringify(payload)).toString('base64url')}`;

let env;
let standIn;

before(async () => {
  env = await startEnvironment();
  standIn = await startStandIn({ token: STAND_IN_TOKEN });
});

after(async () => {
  await standIn?.stop();
  await env?.close();
});

async function openSetup() {
  const kiosk = await env.newKiosk();
  await kiosk.page.goto(`${env.baseUrl}/setup`);
  await kiosk.page.getByRole('heading', { name: 'Configuration du kiosk' }).waitFor();
  return kiosk;
}

function setupFields(page) {
  return {
    url: page.getByLabel("URL de l'API"),
    token: page.getByLabel("Jeton d'API (Bearer Token)"),
    pin: page.getByLabel('Code PIN (optionnel)'),
  };
}

describe('setup screen in Chromium', () => {
  it('keeps an unconfigured kiosk opened at /cockpit on /setup', async () => {
    const { page, problems } = await env.newKiosk();
    await page.goto(`${env.baseUrl}/cockpit`);
    await page.waitForURL('**/setup');
    await page.getByRole('heading', { name: 'Configuration du kiosk' }).waitFor();
    assert.equal(await page.getByRole('navigation').count(), 0);
    // The version tag, with the product's name in its tooltip.
    await page.getByText('v2.8.2', { exact: true }).waitFor();
    assert.equal(await page.locator('[data-tooltip]', { hasText: 'Ledrona Kiosk v2.8.2' }).count(), 1);
    await screenshot(page, 'setup-screen');
    assert.deepEqual(problems, []);
  });

  it('keeps every field reached by Tab in view, above the sticky buttons', async () => {
    const { page } = await env.newKiosk();
    await withStoredState(page, env.baseUrl, { 'ledrona-kiosk-settings-storage': { state: { printEnabled: true }, version: 0 } }, '/setup');
    await page.getByRole('heading', { name: 'Configuration du kiosk' }).waitFor();
    await setupFields(page).token.fill('a-token');
    await page.getByPlaceholder('LDR-CFG:1:… ou JSON brut').focus();
    const hidden = [];
    const peeking = [];
    for (;;) {
      await page.keyboard.press('Tab');
      const stop = await page.evaluate(() => {
        const el = document.activeElement;
        if (!el || el === document.body) return null;
        const r = el.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + Math.min(r.height / 2, 20));
        // Nothing of the form shows below the sticky buttons.
        const bar = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Enregistrer et lancer').parentElement;
        const bottom = document.elementFromPoint(innerWidth / 2, innerHeight - 2);
        const peeking = bar.closest('form').contains(bottom) && !bar.contains(bottom);
        return { name: el.getAttribute('aria-label') || el.id || el.textContent.trim(), covered: !(hit === el || el.contains(hit)), peeking };
      });
      if (stop === null || stop.name === 'Enregistrer et lancer') break;
      if (stop.covered) hidden.push(stop.name);
      if (stop.peeking) peeking.push(stop.name);
    }
    assert.deepEqual({ hidden, peeking }, { hidden: [], peeking: [] });
  });

  it('saves "mock://festival" with any token and opens the cockpit', async () => {
    const { page, problems } = await openSetup();
    const f = setupFields(page);
    await f.url.fill('mock://festival');
    await f.token.fill('any-token');
    await page.getByRole('button', { name: 'Enregistrer et lancer' }).click();
    await page.waitForURL('**/cockpit');
    // The active entry is marked once the router has settled; wait for it, or fail on time-out.
    await page.getByRole('navigation').locator('a[aria-current="page"]', { hasText: 'Cockpit' }).waitFor();
    await screenshot(page, 'shell-cockpit');
    // A reload starts configured, straight on the cockpit.
    await page.goto(`${env.baseUrl}/`);
    await page.waitForURL('**/cockpit');
    assert.deepEqual(problems, []);
  });

  it('tests the connection against the HTTPS stand-in', async () => {
    const { page } = await openSetup();
    const f = setupFields(page);
    const closedPort = await freePort();
    const cases = [
      { url: `${standIn.url}/api/v1`, token: STAND_IN_TOKEN, text: 'Connexion réussie — authentification OK ✓' },
      { url: `${standIn.url}/api/v1`, token: 'not-the-token', text: 'Jeton invalide ou expiré (HTTP 401).' },
      { url: `https://127.0.0.1:${closedPort}/api/v1`, token: STAND_IN_TOKEN, text: "Serveur injoignable — vérifiez l'URL et votre connexion." },
    ];
    for (const { url, token, text } of cases) {
      await f.url.fill(url);
      await f.token.fill(token);
      await page.getByRole('button', { name: 'Tester la connexion' }).click();
      await page.getByText(text, { exact: true }).waitFor({ timeout: 10_000 });
    }
    await screenshot(page, 'setup-connection-failed');
    // The last, failed test put the previously tested (good) configuration back.
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('ledrona-kiosk-config')).state);
    assert.deepEqual(
      { url: stored.apiBaseUrl, token: stored.apiToken, configured: stored.isConfigured },
      { url: `${standIn.url}/api/v1`, token: STAND_IN_TOKEN, configured: true },
    );
  });

  it('fills the form from a pasted payload after confirmation', async () => {
    const { page } = await openSetup();
    await page.getByPlaceholder('LDR-CFG:1:… ou JSON brut').fill(`  ${encode(PAYLOAD)}\n`);
    await page.getByRole('button', { name: 'Appliquer la configuration' }).click();
    const dialog = page.getByRole('dialog', { name: 'Appliquer cette configuration ?' });
    await dialog.getByText('Jeton : abcd…wxyz (39 chars)').waitFor();
    await dialog.getByText('PIN défini').waitFor();
    await screenshot(page, 'setup-confirm-payload');
    await dialog.getByRole('button', { name: 'Appliquer' }).click();
    await page.getByText('Configuration appliquée — vous pouvez enregistrer.').waitFor();
    const f = setupFields(page);
    assert.equal(await f.url.inputValue(), PAYLOAD.apiBaseUrl);
    assert.equal(await f.token.inputValue(), PAYLOAD.apiToken);
    assert.equal(await f.pin.inputValue(), '2580');
    assert.equal(await page.getByLabel("Imprimante d'étiquettes").inputValue(), 'Zebra_GK420');
    assert.equal(await page.getByLabel('Largeur', { exact: true }).inputValue(), '62');
  });

  it('fills the form from a dropped provisioning.json after confirmation', async () => {
    const { page } = await openSetup();
    const panel = page.getByRole('region', { name: 'Configuration rapide (QR / fichier)' });
    const transfer = await page.evaluateHandle((text) => {
      const dt = new DataTransfer();
      dt.items.add(new File([text], 'provisioning.json', { type: 'application/json' }));
      return dt;
    }, `\n${JSON.stringify({ ...PAYLOAD, apiBaseUrl: 'https://dropped.ledrona.ch/api/v1' })}\n`);
    await panel.dispatchEvent('dragenter', { dataTransfer: transfer });
    await panel.dispatchEvent('dragover', { dataTransfer: transfer });
    await page.getByText('Drop provisioning.json here').waitFor();
    await screenshot(page, 'setup-drop-highlight');
    await panel.dispatchEvent('drop', { dataTransfer: transfer });
    const dialog = page.getByRole('dialog', { name: 'Appliquer cette configuration ?' });
    await dialog.getByText('URL : https://dropped.ledrona.ch/api/v1').waitFor();
    assert.equal(await page.getByText('Drop provisioning.json here').count(), 0);
    await dialog.getByRole('button', { name: 'Appliquer' }).click();
    await page.getByText('Configuration appliquée — vous pouvez enregistrer.').waitFor();
    assert.equal(await setupFields(page).url.inputValue(), 'https://dropped.ledrona.ch/api/v1');
  });

  it('opens the confirmation for a scanned configuration code', async () => {
    const { page } = await env.newKiosk();
    // A roomier inter-key timeout than the default 100 ms: this machine's
    // shared cores must not turn a scheduling hiccup into a failed scan.
    await withStoredState(page, env.baseUrl, { 'ledrona-kiosk-settings-storage': { state: { scannerTimeout: 300 }, version: 0 } }, '/setup');
    await page.getByRole('heading', { name: 'Configuration du kiosk' }).waitFor();
    const code = encode({ v: 1, t: 'scanned-token-0123456789', u: 'https://scan.ledrona.ch/api/v1', k: 1 });
    await page.keyboard.type('ITM-MAG-001', { delay: 5 });
    await page.keyboard.press('Enter');
    await page.keyboard.type(code, { delay: 5 });
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Appliquer cette configuration ?' });
    await dialog.getByText('URL : https://scan.ledrona.ch/api/v1').waitFor();
    await dialog.getByText('Mode kiosk activé au démarrage').waitFor();
    // The label code before it was ignored: no error notice.
    assert.equal(await page.getByText(/Configuration invalide/).count(), 0);
  });
});

const CLEAN = { axe: [], placeholders: [], targets: [] };

describe('setup screen in both themes: axe-core, placeholder contrast, finger targets', () => {
  for (const theme of ['light', 'dark']) {
    it(`unconfigured, the payload confirmation, a test result, and opened from the settings, ${theme}`, async () => {
      const { page, problems } = await env.newKiosk();
      // Printing on: the printer and label size fields show too.
      const settings = { 'ledrona-kiosk-settings-storage': { state: { theme, printEnabled: true }, version: 0 } };
      await withStoredState(page, env.baseUrl, settings, '/setup');
      await page.getByRole('heading', { name: 'Configuration du kiosk' }).waitFor();
      await page.getByLabel('Largeur', { exact: true }).waitFor();
      assert.deepEqual(await accessibilityProblems(page), CLEAN, `unconfigured setup screen, ${theme}`);

      const payload = { ...PAYLOAD, apiBaseUrl: `${standIn.url}/api/v1`, apiToken: STAND_IN_TOKEN };
      await page.getByPlaceholder('LDR-CFG:1:… ou JSON brut').fill(encode(payload));
      await page.getByRole('button', { name: 'Appliquer la configuration' }).click();
      const dialog = page.getByRole('dialog', { name: 'Appliquer cette configuration ?' });
      await dialog.getByText('PIN défini').waitFor();
      assert.deepEqual(await accessibilityProblems(page), CLEAN, `payload confirmation, ${theme}`);
      await dialog.getByRole('button', { name: 'Appliquer' }).click();
      await page.getByText('Configuration appliquée — vous pouvez enregistrer.').waitFor();
      await page.getByRole('button', { name: 'Tester la connexion' }).click();
      await page.getByText('Connexion réussie — authentification OK ✓').waitFor({ timeout: 10_000 });
      assert.deepEqual(await accessibilityProblems(page), CLEAN, `notice and test result, ${theme}`);

      await page.getByRole('button', { name: 'Enregistrer et lancer' }).click();
      await page.waitForURL('**/cockpit');
      await page.getByRole('button', { name: 'Accès aux paramètres' }).click();
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Chiffre 1');
      await page.keyboard.type(PAYLOAD.pin);
      await page.waitForURL('**/setup');
      await page.getByRole('button', { name: 'Retour au cockpit' }).waitFor();
      assert.deepEqual(await accessibilityProblems(page), CLEAN, `setup screen opened from the settings, ${theme}`);
      await screenshot(page, `setup-from-settings-${theme}`);
      assert.deepEqual(problems, []);
    });
  }
});
