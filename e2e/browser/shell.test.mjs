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
