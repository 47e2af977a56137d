// An unattended kiosk heals itself: the real window, started as the kiosk
// session starts it, against the HTTPS stand-in. An ended web content process
// (a kill, three in a row, the memory ceiling), an ended network process and
// a host killed with SIGKILL each leave a kiosk that shows the cockpit with
// the work in progress, takes scans, stays locked, and delivers what it had
// queued exactly once.
//
// WebDriver sessions die with the web process they drive, and in one kiosk
// process only the first session attached after such an end answers; so each
// case starts a kiosk process of its own on the same data, attaches a new
// session once the host says the page has loaded again, and types scans
// through the X server.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  basketHeading,
  indicatorStatus,
  Keys,
  KioskProcess,
  makeKioskDirs,
  pickRenter,
  queueSql,
  startDisplay,
  startTrustedStandIn,
  waitFor,
  withText,
  writeProvisioning,
} from './harness.mjs';

const TOKEN = 'recovery-token';
const SETTINGS_KEY = 'ledrona-kiosk-settings-storage';

describe('recovery of the kiosk window', () => {
  let display;
  let dirs;
  let standIn;
  let running;
  let page;

  before(async () => {
    [display, dirs, standIn] = await Promise.all([startDisplay(), makeKioskDirs(), startTrustedStandIn({ token: TOKEN })]);
    // A scan's keys may come far apart on a busy machine: a patient scanner setting.
    await writeProvisioning(dirs, {
      version: 1, apiBaseUrl: `https://localhost:${standIn.port}/api/v1`, apiToken: TOKEN, pin: '1357', scannerTimeoutMs: 1000,
    });
    running = await KioskProcess.launch({ display: display.display, ...dirs });
  });

  after(async () => {
    await running?.stop();
    await Promise.all([standIn?.stop(), display?.stop()]);
    await dirs?.remove();
  });

  // A kiosk process of its own for a case, on the same data, showing an
  // empty cockpit; the service is back and plays no fault.
  async function freshProcess() {
    await standIn.call('DELETE', '/__stand-in/outage');
    await standIn.call('DELETE', '/__stand-in/faults');
    if (page) running = await running.relaunch();
    page = await running.attach();
    await page.waitForPath('/cockpit');
    await page.waitForElement('[role="tab"][data-mode="rental"]');
    await waitFor(async () => {
      for (const change of await page.findElements(withText('button', 'Changer'))) await page.click(change);
      return (await page.findElements(basketHeading(0))).length === 1;
    }, { interval: 500, what: 'an empty cockpit' });
  }

  async function startBasket(renter, code) {
    await pickRenter(page, renter);
    await scan(code);
    await page.waitForElement(basketHeading(1));
  }

  const ledger = async () => (await standIn.call('GET', '/__stand-in/faults')).ledger;
  const queuedRows = async () => (await queueSql(page, 'sql_select', 'SELECT status FROM request_queue')).length;
  const basketLine = (name) => `button[aria-label="Retirer ${name} du panier"]`;

  async function scan(code) {
    await page.execute('document.activeElement?.blur()');
    await running.scan(code);
  }

  async function outputAfter(from, pattern) {
    await waitFor(() => pattern.test(running.output.slice(from)), { timeout: 60_000, what: `a line matching ${pattern}` });
  }

  // A checkout the service applied but whose reply was lost, then (the
  // service gone) queued under its write key: the queue holds a write the
  // service already has. Returns that key; the service stays out.
  async function checkoutQueuedDuringOutage(renter, code) {
    await startBasket(renter, code);
    await standIn.call('POST', '/__stand-in/faults', [{ kind: 'cut' }]);
    const applied = (await ledger()).length;
    await page.click(await page.findElement(withText('button', "✓ VALIDER L'EMPRUNT")));
    // The retry a second later meets the outage.
    await waitFor(async () => (await ledger()).length === applied + 1, { what: 'the cut write to be applied' });
    await standIn.call('POST', '/__stand-in/outage', { ms: 600_000 });
    await page.waitForElement({ xpath: '//button[.//span[normalize-space()="Emprunt validé (hors ligne) !"]]' }, { timeout: 30_000 });
    await page.pressKeys(Keys.enter);
    await waitFor(async () => (await queuedRows()) === 1, { what: 'the checkout to be queued' });
    return (await ledger()).at(-1).key;
  }

  async function deliveredOnce(key) {
    await standIn.call('DELETE', '/__stand-in/outage');
    await waitFor(async () => (await queuedRows()) === 0 && (await indicatorStatus(page)) === 'online', {
      timeout: 60_000,
      what: 'the queue to be delivered',
    });
    assert.equal((await ledger()).filter((entry) => entry.key === key).length, 1);
  }

  // Ends the web content process; resolves once the host says a page loaded again.
  async function killWebProcess(loaded = /ledrona-kiosk: loaded /) {
    const from = running.output.length;
    process.kill(await running.processNamed('WebKitWebProces'), 'SIGKILL');
    await outputAfter(from, loaded);
    return running.output.slice(from);
  }

  test('a web process killed mid-basket: the cockpit is back with its basket and takes scans, the queue intact', { timeout: 240_000 }, async () => {
    await freshProcess();
    const key = await checkoutQueuedDuringOutage('Equipe Cuisine', 'ITM-TLK-002');
    // Work in progress while the service is out: the local catalogue serves.
    await startBasket('Equipe Cuisine', 'ITM-MAG-001');

    const lines = await killWebProcess();
    assert.match(lines, /^ledrona-kiosk: the web content process ended \(crash\); loading ledrona:\/\/localhost\/cockpit again$/m);
    page = await running.attach();
    assert.equal(await page.path(), '/cockpit');
    await page.waitForElement(basketLine('Caisse magasin'));
    assert.equal((await page.findElements(withText('button', 'Changer'))).length, 1, 'the renter is still chosen');
    await scan('ITM-TLK-002');
    await page.waitForElement(basketHeading(2));
    await deliveredOnce(key);
  });

  test('a network process killed with a write queued: the next scan works and the write is delivered once', { timeout: 240_000 }, async () => {
    await freshProcess();
    const key = await checkoutQueuedDuringOutage('Equipe Scene', 'ITM-TLK-002');
    await startBasket('Equipe Scene', 'ITM-MAG-001');
    await page.execute('document.activeElement?.blur()');
    const network = await running.processNamed('WebKitNetworkPr');
    process.kill(network, 'SIGKILL');
    // The scan stores the basket, for which WebKit starts another network process.
    await running.scan('ITM-TLK-002');
    await waitFor(async () => (await running.processNamed('WebKitNetworkPr')) !== network, { what: 'a new network process' });
    page = await running.attach();
    await page.waitForElement(basketHeading(2));
    await deliveredOnce(key);
  });

  test('a web process that keeps ending: the restarting page, then the cockpit with its basket', { timeout: 240_000 }, async () => {
    await freshProcess();
    await startBasket('Equipe Cuisine', 'ITM-MAG-001');
    // The page the host shows, read as it is served, in the stored language.
    const stored = await page.execute('return localStorage.getItem(arguments[0])', SETTINGS_KEY);
    const entry = JSON.parse(stored ?? '{"state":{},"version":0}');
    const restartingText = async (language) => {
      await page.execute('localStorage.setItem(arguments[0], arguments[1])', SETTINGS_KEY, JSON.stringify({ ...entry, state: { ...entry.state, language } }));
      await page.session('POST', '/url', { url: 'ledrona://localhost/restarting.html' });
      return page.execute('return [...document.querySelectorAll("[role=status]")].filter((p) => p.checkVisibility()).map((p) => p.textContent)');
    };
    assert.deepEqual(await restartingText('en'), ['The kiosk is restarting…']);
    assert.deepEqual(await restartingText('fr'), ['Le kiosque redémarre…']);
    await page.execute('if (arguments[1] === null) localStorage.removeItem(arguments[0]); else localStorage.setItem(arguments[0], arguments[1])', SETTINGS_KEY, stored);
    await page.session('POST', '/url', { url: 'ledrona://localhost/cockpit' });
    await page.waitForElement(basketHeading(1));

    // Three ends within two minutes: the restarting page, and a wait before the next try.
    await killWebProcess();
    await killWebProcess();
    const third = await killWebProcess(/ledrona-kiosk: loaded ledrona:\/\/localhost\/cockpit\n/);
    assert.match(
      third,
      /^ledrona-kiosk: the web content process ended \(crash\), 3 times or more within 120 s; showing the restarting page, loading ledrona:\/\/localhost\/cockpit again in 5 s$/m,
    );
    assert.match(third, /^ledrona-kiosk: loaded ledrona:\/\/localhost\/restarting.html$/m);
    page = await running.attach();
    assert.equal(await page.path(), '/cockpit');
    await page.waitForElement(basketHeading(1));
  });

  test('a page past the memory ceiling is ended by WebKit and loaded again', { timeout: 240_000 }, async () => {
    await freshProcess();
    await startBasket('Equipe Cuisine', 'ITM-MAG-001');
    const from = running.output.length;
    // 64 MiB more every 100 ms, up to 1 GiB: well past the 512 MiB ceiling. Never answers.
    page
      .session('POST', '/execute/async', {
        script: 'window.leak = []; setInterval(() => { if (window.leak.length < 16) window.leak.push(new Uint8Array(64 << 20).fill(1)); }, 100);',
        args: [],
      })
      .catch(() => {});
    await outputAfter(from, /^ledrona-kiosk: the web content process ended \(memory limit\); loading ledrona:\/\/localhost\/cockpit again$/m);
    await outputAfter(from, /^ledrona-kiosk: loaded ledrona:\/\/localhost\/cockpit$/m);
    page = await running.attach();
    assert.equal(await page.path(), '/cockpit');
    await page.waitForElement(basketHeading(1));
  });

  test('a host killed with SIGKILL mid-basket comes back locked, on the cockpit, with its basket and its queue', { timeout: 240_000 }, async () => {
    await freshProcess();
    await page.pressKeys(Keys.control, Keys.shift, 'k');
    await waitFor(async () => (await page.windowState()).fullscreen, { what: 'kiosk mode' });
    const key = await checkoutQueuedDuringOutage('Equipe Scene', 'ITM-MAG-001');
    await startBasket('Equipe Cuisine', 'ITM-TLK-002');

    // The kiosk session starts the host again.
    process.kill(running.pid, 'SIGKILL');
    running = await running.relaunch();
    page = await running.attach();
    await page.waitForPath('/cockpit');
    await page.waitForElement(basketLine('Talkie festival'));
    await waitFor(async () => {
      const state = await page.windowState();
      return state.fullscreen && !state.decorated;
    }, { what: 'fullscreen without decorations, as before the kill' });
    assert.equal(await queuedRows(), 1);
    // Locked: Escape asks for the PIN.
    await page.pressKeys(Keys.escape);
    assert.match(await page.textOf(await page.waitForElement('[role=dialog]')), /Quitter le mode kiosk/);
    await page.pressKeys(Keys.escape);

    await deliveredOnce(key);
  });

  test("a right click opens no menu of the web view's own", { timeout: 120_000 }, async () => {
    await freshProcess();
    const shown = await running.shownWindows();
    await running.xdotool(['mousemove', '--window', '%1', '400', '300', 'click', '3']);
    // The window went on past the click: a scan after it lands.
    await startBasket('Equipe Cuisine', 'ITM-MAG-001');
    assert.deepEqual(await running.shownWindows(), shown);
  });
});
