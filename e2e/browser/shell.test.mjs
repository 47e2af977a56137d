import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { configEntry, screenshot, startEnvironment, withStoredState } from './harness.mjs';
import { accessibilityProblems } from './screens-a11y.mjs';

let env;

before(async () => {
  env = await startEnvironment();
});

after(async () => {
  await env?.close();
});

async function configuredKiosk({ pin = '1357', path = '/cockpit' } = {}) {
  const kiosk = await env.newKiosk();
  await withStoredState(kiosk.page, env.baseUrl, configEntry({ pin }), path);
  await kiosk.page.getByRole('navigation').waitFor();
  return kiosk;
}

const cellValues = (dialog) => dialog.locator('input').evaluateAll((cells) => cells.map((c) => c.value));

describe('PIN gate and kiosk mode in Chromium', () => {
  it('opens the settings through the PIN, after a wrong one', async () => {
    const { page, problems } = await configuredKiosk();
    await page.getByRole('button', { name: 'Accès aux paramètres' }).click();
    const dialog = page.getByRole('dialog', { name: 'Accès aux paramètres' });
    await dialog.waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Chiffre 1');
    await screenshot(page, 'pin-dialog');

    await page.keyboard.type('1358');
    await dialog.getByText('Code PIN incorrect').waitFor();
    assert.deepEqual(await cellValues(dialog), ['', '', '', '']);
    await screenshot(page, 'pin-dialog-wrong');

    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Chiffre 1');
    await page.keyboard.type('13');
    for (const d of '57') await dialog.getByRole('button', { name: d, exact: true }).click();
    await page.waitForURL('**/setup');
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.deepEqual(problems, []);
  });

  it('leaves kiosk mode with Escape through the PIN', async () => {
    const { page } = await configuredKiosk({ path: '/holders' });
    await page.keyboard.press('Control+Shift+K');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.keyboard.press('Escape');
    const dialog = page.getByRole('dialog', { name: 'Quitter le mode kiosk' });
    await dialog.waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Chiffre 1');
    await page.keyboard.type('1357');
    await page.waitForFunction(() => document.fullscreenElement === null);
    assert.equal(await page.getByRole('dialog').count(), 0);
    // Kiosk mode is off now: Escape asks for nothing.
    await page.keyboard.press('Escape');
    await page.waitForTimeout(200);
    assert.equal(await page.getByRole('dialog').count(), 0);
  });

  it('opens the settings at once and leaves kiosk mode at once without a PIN', async () => {
    const { page } = await configuredKiosk({ pin: '' });
    await page.keyboard.press('Control+Shift+K');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.keyboard.press('Control+Shift+Q');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.getByRole('button', { name: 'Accès aux paramètres' }).click();
    await page.waitForURL('**/setup');
    assert.equal(await page.getByRole('dialog').count(), 0);
  });

  it('shows a plain not-found text inside the shell', async () => {
    const { page } = await configuredKiosk({ path: '/nowhere' });
    await page.getByText('Page introuvable.').waitFor();
  });

  it('starts in English when the stored language is "en"', async () => {
    const kiosk = await env.newKiosk();
    await withStoredState(kiosk.page, env.baseUrl, {
      'ledrona-kiosk-settings-storage': { state: { language: 'en' }, version: 0 },
    }, '/cockpit');
    await kiosk.page.waitForURL('**/setup');
    await kiosk.page.getByRole('heading', { name: 'Kiosk configuration' }).waitFor();
    await kiosk.page.getByRole('button', { name: 'Save and launch' }).waitFor();
    await screenshot(kiosk.page, 'setup-screen-en');
  });
});

/**
 * Runs in the page before the application: a host bridge that answers only
 * the offline queue's SQL, with one write waiting, one refused (a conflict)
 * and one given up, so that the connection indicator shows its badges and
 * its sync button and opens its panel. Any other command is unknown, as the
 * real host would answer a name it does not have.
 */
function queueHostWithWaitingWrites() {
  const row = (id, status, extra) => ({
    id,
    url: '/kiosk/movements',
    method: 'POST',
    data: '{"kind":"rental","renter_id":1,"lines":[{"item_id":102,"quantity":1}]}',
    headers: '{}',
    timestamp: Date.UTC(2026, 6, 14, 9, 30),
    retry_count: 0,
    max_retries: 3,
    status,
    error: null,
    conflict_data: null,
    ...extra,
  });
  const conflict = row('c1', 'conflict', { conflict_data: JSON.stringify({ conflictReason: 'Stock insuffisant (HTTP 422).', status: 422 }) });
  const failed = row('f1', 'failed', { retry_count: 3, error: 'Erreur du serveur (HTTP 500).' });
  const select = (query) => {
    if (query.includes('MAX(version)')) return [{ version: 1 }];
    if (query.includes('SUM(')) return [{ pending: 1, failed: 1, conflicts: 1, total: 3 }];
    if (query.includes("status = 'conflict'")) return [conflict];
    if (query.includes("status = 'failed'")) return [failed];
    return [];
  };
  const handlers = {
    sql_load: () => 1,
    sql_execute: () => ({ rowsAffected: 0, lastInsertId: 0 }),
    sql_select: ({ query }) => select(query),
  };
  window.webkit = {
    messageHandlers: {
      ledrona: {
        postMessage: async ({ name, args }) => {
          if (!handlers[name]) throw new Error(`unknown command \`${name}\``);
          return handlers[name](args);
        },
      },
    },
  };
}

const CLEAN = { axe: [], placeholders: [], targets: [] };

// The cockpit's own content is checked with the cockpit; here the shell around
// it, and the dialogs the shell opens above it.
const SHELL_ONLY = { exclude: ['main'] };

describe('the shell in both themes: axe-core, placeholder contrast, finger targets', () => {
  for (const theme of ['light', 'dark']) {
    it(`the frame of /cockpit, the not-found page, the PIN dialog and the connection panel, ${theme}`, async () => {
      const { page, problems } = await env.newKiosk();
      await page.addInitScript(queueHostWithWaitingWrites);
      const settings = { 'ledrona-kiosk-settings-storage': { state: { theme }, version: 0 } };
      await withStoredState(page, env.baseUrl, { ...configEntry({ pin: '1357' }), ...settings }, '/cockpit');
      await page.getByRole('navigation').waitFor();
      const indicator = page.getByRole('button', { name: /1 opération en attente.*1 conflit.*1 écriture non envoyée/ });
      await indicator.waitFor();
      await page.getByRole('button', { name: /Synchroniser|Synchronisation/ }).waitFor();
      assert.deepEqual(await accessibilityProblems(page, SHELL_ONLY), CLEAN, `/cockpit frame, ${theme}`);

      await page.getByRole('button', { name: 'Accès aux paramètres' }).click();
      await page.getByRole('dialog', { name: 'Accès aux paramètres' }).waitFor();
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Chiffre 1');
      assert.deepEqual(await accessibilityProblems(page, SHELL_ONLY), CLEAN, `PIN dialog, ${theme}`);
      await page.keyboard.press('Escape');
      await page.getByRole('dialog').waitFor({ state: 'detached' });

      await indicator.click();
      const panel = page.getByRole('dialog', { name: 'Conflits de synchronisation' });
      await panel.getByText('Stock insuffisant (HTTP 422).').waitFor();
      await panel.getByText('Erreur du serveur (HTTP 500).').waitFor();
      await screenshot(page, `connection-panel-${theme}`);
      assert.deepEqual(await accessibilityProblems(page, SHELL_ONLY), CLEAN, `connection panel, ${theme}`);
      await page.keyboard.press('Escape');

      await page.goto(`${env.baseUrl}/nowhere`);
      await page.getByText('Page introuvable.').waitFor();
      await indicator.waitFor();
      assert.deepEqual(await accessibilityProblems(page), CLEAN, `not-found page, ${theme}`);
      assert.deepEqual(problems, []);
    });
  }
});

describe('start-up error strip of the host page', () => {
  it('lists uncaught errors, unhandled rejections and an empty root after 5 s', async () => {
    const { page } = await env.newKiosk();
    // The application's script is replaced by one that fails before mounting.
    await page.route(/\/assets\/index-[^/]+\.js$/, (route) =>
      route.fulfill({
        contentType: 'text/javascript',
        body: "Promise.reject(new Error('nope'));\nthrow new Error('boom');\n",
      }),
    );
    await page.goto(`${env.baseUrl}/setup`);
    const strip = page.getByRole('alert');
    await strip.getByText(/still empty after 5 s/).waitFor({ timeout: 10_000 });
    const lines = await strip.locator('div').allTextContents();
    assert.equal(lines.length, 3);
    assert.match(lines.find((l) => l.startsWith('ERROR: ')) ?? '', /^ERROR: (Uncaught )?Error: boom at http:\/\/127\.0\.0\.1:\d+\/assets\/index-[^:]+\.js:2:7$/);
    assert.match(lines.find((l) => l.startsWith('UNHANDLED REJECTION: ')) ?? '', /^UNHANDLED REJECTION: Error: nope\n\s+at /);
    const style = await strip.evaluate((el) => {
      const s = getComputedStyle(el);
      return { position: s.position, bottom: s.bottom, color: s.color, fontSize: s.fontSize, maxHeight: s.maxHeight, overflowY: s.overflowY };
    });
    assert.deepEqual(style, {
      position: 'fixed',
      bottom: '0px',
      color: 'rgb(255, 255, 255)',
      fontSize: '13px',
      maxHeight: '320px',
      overflowY: 'auto',
    });
    await screenshot(page, 'startup-error-strip');
  });
});
