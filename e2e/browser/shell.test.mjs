import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { configEntry, screenshot, startEnvironment, withStoredState } from './harness.mjs';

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
