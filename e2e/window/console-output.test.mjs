// The application's console lines reach the kiosk's standard output (a kiosk
// session's journal), and the API token never does.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';

import { startStandIn } from '../stand-in.mjs';
import { Kiosk, buildDir, makeKioskDirs, startDisplay, withText } from './harness.mjs';

const setupHeading = withText('h1', 'Configuration du kiosk');

describe('console output of the kiosk window', () => {
  let display;
  let dirs;
  let standIn;
  let kiosk;
  const token = 'journal-probe-token-7f3a9c';
  const staleToken = 'journal-stale-token-52e1b8';

  before(async () => {
    display = await startDisplay();
    dirs = await makeKioskDirs();
    // The stand-in serves a certificate of the test CA that a test build trusts.
    standIn = await startStandIn({ token, tlsDir: join(buildDir(), 'test-ca') });
    kiosk = await Kiosk.start({ display: display.display, ...dirs });
  });

  after(async () => {
    await kiosk?.quit();
    await standIn?.stop();
    await display?.stop();
    await dirs?.remove();
  });

  async function fill(url, typed) {
    await kiosk.waitForElement(setupHeading, { timeout: 20000 });
    await kiosk.clear(await kiosk.findElement('#setup-url'));
    await kiosk.typeInto(await kiosk.findElement('#setup-url'), url);
    await kiosk.clear(await kiosk.findElement('#setup-token'));
    await kiosk.typeInto(await kiosk.findElement('#setup-token'), typed);
  }

  test('a setup, a connection test and a 401 leave tagged lines on stdout and the token nowhere', async () => {
    // An entry the settings store cannot read: the application says so at
    // start, tagged "[config]".
    await kiosk.execute('localStorage.setItem("ledrona-kiosk-settings-storage", "{not json")');
    await kiosk.execute('location.reload()');
    await kiosk.waitForPage();

    const url = `https://localhost:${standIn.port}/api/v1`;
    for (const [typed, shown] of [
      [token, 'Connexion réussie — authentification OK ✓'],
      [staleToken, 'Jeton invalide ou expiré (HTTP 401).'],
    ]) {
      await fill(url, typed);
      await kiosk.click(await kiosk.findElement(withText('button', 'Tester la connexion')));
      await kiosk.waitForElement(withText('div', shown));
    }
    await fill(url, token);
    await kiosk.click(await kiosk.findElement(withText('button', 'Enregistrer et lancer')));
    await kiosk.waitForPath('/cockpit');
    await kiosk.waitForElement('nav a[href="/cockpit"]');
    await kiosk.quit();

    const stdout = kiosk.stdout();
    assert.match(stdout, /^CONSOLE .*\[config\] ignoring unreadable entry "ledrona-kiosk-settings-storage":/m, stdout);
    const everything = kiosk.log();
    for (const secret of [token, staleToken]) assert.equal(everything.includes(secret), false, everything);
  });
});
