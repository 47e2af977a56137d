// Configuring the real kiosk window (setup screen, provisioning file), kiosk
// mode behind the PIN, and printer detection against a real CUPS queue.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile, stat, utimes } from 'node:fs/promises';
import { join } from 'node:path';

import { Keys, repoRoot, startTrustedStandIn, waitFor, windowTestScope, withText, writeProvisioning } from './harness.mjs';

const setupHeading = withText('h1', 'Configuration du kiosk');
const saveButton = withText('button', 'Enregistrer et lancer');
const readStore = (kiosk, key) => kiosk.execute('return JSON.parse(localStorage.getItem(arguments[0]))?.state ?? null', key);

describe('setup and kiosk mode in the kiosk window', () => {
  const { defer, freshKiosk } = windowTestScope();

  // An access time before the change time: the kiosk's read of the file
  // moves it (relatime), which tells the test the read has happened.
  async function writeWatchedProvisioning(dirs, text) {
    const file = await writeProvisioning(dirs, text);
    const { mtime } = await stat(file);
    await utimes(file, new Date(0), mtime);
    return file;
  }

  async function waitForRead(file) {
    await waitFor(async () => (await stat(file)).atimeMs > 0, { what: `the kiosk to read ${file} (atime)` });
  }

  async function fillSetupForm(kiosk, { url, token, pin = '' }) {
    await kiosk.waitForElement(setupHeading, { timeout: 20000 });
    const field = (id) => kiosk.findElement(`#${id}`);
    // The URL field starts with the default service endpoint.
    await kiosk.clear(await field('setup-url'));
    await kiosk.typeInto(await field('setup-url'), url);
    await kiosk.clear(await field('setup-token'));
    await kiosk.typeInto(await field('setup-token'), token);
    if (pin) await kiosk.typeInto(await field('setup-pin'), pin);
  }

  async function saveSetupForm(kiosk, form) {
    await fillSetupForm(kiosk, form);
    await kiosk.click(await kiosk.findElement(saveButton));
  }

  test('a first start shows the setup screen; the saved configuration opens the cockpit, also after a restart', async () => {
    const handle = await freshKiosk();
    let { kiosk } = handle;
    await kiosk.waitForPath('/setup');
    await saveSetupForm(kiosk, { url: 'mock://festival', token: 'any-token' });
    await kiosk.waitForPath('/cockpit');
    // The address changes a moment before the screen's render commits.
    await kiosk.waitForElement('nav a[href="/cockpit"][aria-current="page"]');

    kiosk = handle.kiosk = await kiosk.restart();
    // An unconfigured kiosk would be held on /setup.
    await kiosk.waitForPath('/cockpit');
    await kiosk.waitForElement('nav a[href="/cockpit"]');
    assert.deepEqual(await readStore(kiosk, 'ledrona-kiosk-config'), {
      apiBaseUrl: 'mock://festival',
      apiToken: 'any-token',
      pin: '',
      isConfigured: true,
    });
  });

  test('a valid provisioning.json configures the kiosk at start and is deleted', async () => {
    const payload = {
      version: 1,
      apiBaseUrl: 'https://localhost:9/api/v1',
      apiToken: 't0k',
      pin: '2468',
      theme: 'dark',
      screens: { bulkReturn: false },
    };
    let file;
    const { kiosk } = await freshKiosk({
      prepare: async (dirs) => {
        file = await writeWatchedProvisioning(dirs, payload);
      },
    });
    await kiosk.waitForPath('/cockpit');
    await kiosk.waitForElement('nav a[href="/cockpit"]');
    await waitFor(() => !existsSync(file), { what: 'provisioning.json to be deleted' });
    assert.deepEqual(await readStore(kiosk, 'ledrona-kiosk-config'), {
      apiBaseUrl: payload.apiBaseUrl,
      apiToken: 't0k',
      pin: '2468',
      isConfigured: true,
    });
    const settings = await readStore(kiosk, 'ledrona-kiosk-settings-storage');
    assert.equal(settings.theme, 'dark');
    assert.equal(settings.showBulkReturnNav, false);
    assert.equal(await kiosk.execute('return document.documentElement.classList.contains("dark")'), true);
    assert.deepEqual(await kiosk.findElements('nav a[href="/bulk-return"]'), []);
  });

  test('an invalid provisioning.json stays in place and the setup screen shows', async () => {
    const good = { version: 1, apiBaseUrl: 'https://localhost:9/api/v1', apiToken: 't0k' };
    const cases = [
      { what: 'prefixed text', text: `LDR-CFG:1:${Buffer.from(JSON.stringify(good)).toString('base64url')}` },
      { what: 'compact object', text: JSON.stringify({ v: 1, u: good.apiBaseUrl, t: 't0k' }) },
      { what: 'byte-order mark', text: `\uFEFF${JSON.stringify(good)}` },
      // The file takes http(s) base URLs only; the demo is chosen on the setup screen.
      { what: 'demo base URL', text: JSON.stringify({ ...good, apiBaseUrl: 'mock://festival' }) },
    ];
    for (const c of cases) {
      let file;
      const { kiosk } = await freshKiosk({
        prepare: async (dirs) => {
          file = await writeWatchedProvisioning(dirs, c.text);
        },
      });
      await waitForRead(file);
      // A bridge round trip after the read: a deletion or an applied
      // configuration that followed the read would be done by now.
      await kiosk.windowState();
      assert.equal(await readFile(file, 'utf8'), c.text, c.what);
      assert.equal((await readStore(kiosk, 'ledrona-kiosk-config'))?.isConfigured ?? false, false, c.what);
      await kiosk.waitForElement(setupHeading);
      assert.equal(await kiosk.path(), '/setup', c.what);
      await kiosk.quit();
    }
  });

  test('kiosk mode: fullscreen without decorations, left with Escape through the PIN', async () => {
    const { kiosk } = await freshKiosk();
    await saveSetupForm(kiosk, { url: 'mock://festival', token: 'any-token', pin: '1234' });
    await kiosk.waitForPath('/cockpit');
    await kiosk.waitForElement('nav');
    assert.deepEqual(await kiosk.windowState(), { fullscreen: false, decorated: true });

    await kiosk.pressKeys(Keys.control, Keys.shift, 'k');
    await waitFor(async () => {
      const state = await kiosk.windowState();
      return state.fullscreen && !state.decorated;
    }, { what: 'fullscreen without decorations' });

    const firstCellFocused = () =>
      waitFor(() => kiosk.execute('return document.activeElement?.getAttribute("aria-label") === "Chiffre 1"'), {
        what: 'the first PIN cell to take the focus',
      });
    await kiosk.pressKeys(Keys.escape);
    const dialog = await kiosk.waitForElement('[role=dialog]');
    assert.match(await kiosk.textOf(dialog), /Quitter le mode kiosk/);
    await firstCellFocused();

    await kiosk.typeKeys('1243');
    await kiosk.waitForElement(withText('p', 'Code PIN incorrect'));
    assert.deepEqual(await kiosk.windowState(), { fullscreen: true, decorated: false });
    assert.equal((await kiosk.findElements('[role=dialog]')).length, 1);

    await firstCellFocused();
    await kiosk.typeKeys('1234');
    await waitFor(async () => {
      const state = await kiosk.windowState();
      return !state.fullscreen && state.decorated;
    }, { what: 'a decorated window, not fullscreen' });
    assert.deepEqual(await kiosk.findElements('[role=dialog]'), []);
  });

  test('the connection test reaches the service over HTTPS through the host', async () => {
    const token = 'window-token';
    // The stand-in serves a certificate of the test CA that a test build trusts.
    const standIn = await startTrustedStandIn({ token });
    defer(() => standIn.stop());
    const { kiosk } = await freshKiosk();
    const url = `https://localhost:${standIn.port}/api/v1`;
    for (const [typed, shown] of [
      [token, 'Connexion réussie — authentification OK ✓'],
      ['stale-token', 'Jeton invalide ou expiré (HTTP 401).'],
    ]) {
      await fillSetupForm(kiosk, { url, token: typed });
      await kiosk.click(await kiosk.findElement(withText('button', 'Tester la connexion')));
      await kiosk.waitForElement(withText('div', shown));
    }
  });

  test('printer detection on the setup screen lists the CUPS test queue', async () => {
    const script = join(repoRoot, 'tools', 'test-support', 'cups-test-queue.sh');
    const queue = 'LedronaTest';
    const made = spawnSync('sh', [script, queue], { encoding: 'utf8', timeout: 60000 });
    assert.equal(made.status, 0, `${script}: ${made.stderr}`);

    const { kiosk } = await freshKiosk();
    await kiosk.waitForElement(setupHeading, { timeout: 20000 });
    // Printing is on by default, so detection runs as the screen opens.
    const toggle = await kiosk.findElement('button[aria-label^="Impression d\'étiquettes,"]');
    assert.equal(await kiosk.attribute(toggle, 'aria-pressed'), 'true');
    await kiosk.waitForElement('select#setup-printer');
    const options = await kiosk.execute(
      'return [...document.querySelectorAll("#setup-printer option")].map((o) => [o.value, o.textContent])',
    );
    assert.deepEqual(options[0], ['', 'Aucune (boîte de dialogue)']);
    assert.ok(options.some(([value, label]) => value === queue && label === queue), JSON.stringify(options));
  });
});
