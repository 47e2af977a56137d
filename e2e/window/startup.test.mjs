// Start-up of the kiosk executable outside the usual environment.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';

import { Kiosk, kioskBinary, makeKioskDirs, startDisplay } from './harness.mjs';

test('a context that cannot be built ends the kiosk with one line on stderr', async () => {
  const dirs = await makeKioskDirs();
  const notADir = join(dirs.root, 'file');
  await writeFile(notADir, 'x');
  const { display, stop } = await startDisplay();
  try {
    const cases = [
      { what: 'no display', env: { XDG_DATA_HOME: dirs.dataHome }, reason: 'cannot open the display' },
      { what: 'data directory under a file', env: { DISPLAY: display, XDG_DATA_HOME: notADir }, reason: 'Not a directory' },
    ];
    for (const c of cases) {
      const run = spawnSync(kioskBinary(), [], {
        env: { PATH: process.env.PATH, TMPDIR: dirs.root, NO_AT_BRIDGE: '1', ...c.env },
        encoding: 'utf8',
        timeout: 30000,
      });
      assert.equal(run.status, 1, `${c.what}: ${run.stderr}`);
      assert.match(run.stderr, /^ledrona-kiosk: the application context failed during creation: .+\n$/, c.what);
      assert.ok(run.stderr.includes(c.reason), `${c.what}: ${run.stderr}`);
    }
  } finally {
    await stop();
    await dirs.remove();
  }
});

test('runs normally with a temporary directory it cannot write to', async () => {
  const dirs = await makeKioskDirs();
  const { display, stop } = await startDisplay();
  let kiosk;
  try {
    kiosk = await Kiosk.start({ display, ...dirs, env: { TMPDIR: '/proc' } });
    assert.deepEqual(await kiosk.windowState(), { fullscreen: false, decorated: true });
  } finally {
    await kiosk?.quit();
    await stop();
    await dirs.remove();
  }
});

test('each screen loads its code from the compiled-in assets when its route is first entered', async () => {
  const dirs = await makeKioskDirs();
  const { display, stop } = await startDisplay();
  let kiosk;
  try {
    kiosk = await Kiosk.start({ display, ...dirs });
    await kiosk.waitForPath('/setup');
    await kiosk.waitForElement('main h1');
    await kiosk.execute('localStorage.setItem("ledrona-kiosk-config", JSON.stringify(arguments[0]))', {
      state: { apiBaseUrl: 'mock://festival', apiToken: 'any-token', pin: '', isConfigured: true },
      version: 4,
    });
    // A fresh page on each route: its screen's chunk is the first one the page asks for.
    for (const path of ['/cockpit', '/bulk-return', '/wizard', '/holders']) {
      await kiosk.execute('location.assign(arguments[0])', path);
      await kiosk.waitForPath(path);
      await kiosk.waitForPage();
      await kiosk.waitForElement('main > *');
      assert.deepEqual(await kiosk.findElements('main [role="alert"]'), [], `${path} shows the route's error notice`);
    }
    // In-app navigation back to the setup screen loads its chunk too.
    await kiosk.click(await kiosk.findElement('button[aria-label="Accès aux paramètres"]'));
    await kiosk.waitForPath('/setup');
    await kiosk.waitForElement('main h1');
    assert.deepEqual(await kiosk.findElements('main [role="alert"]'), []);
  } finally {
    await kiosk?.quit();
    await stop();
    await dirs.remove();
  }
});
