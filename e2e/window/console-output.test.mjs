// The application's console lines reach the kiosk's standard output (a kiosk
// session's journal) escaped and cut to size, and the API token never does.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

import { Kiosk, kioskBinary, makeKioskDirs, startDisplay, startTrustedStandIn, waitFor, withText } from './harness.mjs';

// The kiosk started by the driver through a script that keeps its standard
// output and error in files of their own, as a session's journal would.
async function kioskWithOutputIn(root) {
  const [stdout, stderr] = [join(root, 'kiosk-stdout.txt'), join(root, 'kiosk-stderr.txt')];
  const binary = join(root, 'ledrona-kiosk');
  await Promise.all([writeFile(stdout, ''), writeFile(stderr, '')]);
  await writeFile(binary, `#!/bin/sh\nexec '${kioskBinary()}' "$@" >> '${stdout}' 2>> '${stderr}'\n`);
  await chmod(binary, 0o755);
  return {
    binary,
    stdout: () => readFile(stdout, 'utf8'),
    text: async () => (await readFile(stdout, 'utf8')) + (await readFile(stderr, 'utf8')),
  };
}

const setupHeading = withText('h1', 'Configuration du kiosk');

describe('console output of the kiosk window', () => {
  let display;
  let dirs;
  let standIn;
  let kiosk;
  let output;
  const token = 'journal-probe-token-7f3a9c';
  const staleToken = 'journal-stale-token-52e1b8';

  before(async () => {
    display = await startDisplay();
    dirs = await makeKioskDirs();
    // The stand-in serves a certificate of the test CA that a test build trusts.
    standIn = await startTrustedStandIn({ token });
    output = await kioskWithOutputIn(dirs.root);
    kiosk = await Kiosk.start({ display: display.display, ...dirs, binary: output.binary });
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

  test('a setup, a connection test and a 401 leave tagged lines in the output and the token nowhere', async () => {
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

    const journal = await output.stdout();
    assert.match(journal, /^CONSOLE WARN \[config\] ignoring unreadable entry "ledrona-kiosk-settings-storage":/m, journal);
    const everything = (await output.text()) + kiosk.log();
    for (const secret of [token, staleToken]) assert.equal(everything.includes(secret), false, everything);
  });

  test('a line cannot forge another, drive the terminal or fill the journal', async () => {
    kiosk = await Kiosk.start({ display: display.display, ...dirs, binary: output.binary });
    await kiosk.execute(`
      console.warn('[probe] one\\nCONSOLE WARN [API] forged\\r\\u001b]0;title\\u0007\\u001b[2J\\u0000after the NUL', { uuid: 'a\\u0085b' });
      console.error('[probe] long ' + 'x'.repeat(10 * 1024 * 1024));
      Promise.reject(new Error('[probe] unhandled'));`);
    const probes = async () => (await output.stdout()).split('\n').filter((line) => line.includes('[probe]'));
    const lines = await waitFor(async () => (await probes()).length === 3 && probes(), { what: 'the probe lines' });
    assert.equal(lines[0], 'CONSOLE WARN [probe] one\\nCONSOLE WARN [API] forged\\r\\x1b]0;title\\x07\\x1b[2J\\x00after the NUL {"uuid":"a\\u0085b"}');
    const long = `CONSOLE ERROR [probe] long ${'x'.repeat(64 * 1024 - '[probe] long '.length)} [cut: the line is longer than 65536 bytes]`;
    assert.equal(lines[1], long);
    assert.equal(lines[2], 'CONSOLE ERROR unhandled rejection: Error: [probe] unhandled');
    assert.equal((await output.text()).split('[probe]').length - 1, 3, 'nothing else writes the lines raw');
  });
});
