// Time from a scanner burst's Enter to the basket line painted (and to the
// line in the DOM), in the real kiosk window: online on the demo backend
// ("mock://festival"), online against the HTTPS stand-in, and offline (the
// stand-in stopped) from the local catalogue the online scans filled: first
// while each scan's request is still tried and refused, then once the
// connection monitor has found the service unreachable.
//
//   LEDRONA_BUILD_DIR=build-test node bench/offline-scan.mjs [runs]
//
// LEDRONA_BUILD_DIR must be a -DLEDRONA_TEST_BUILD=ON tree (the window is
// driven through WebKitWebDriver).
import { chmod, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

import { startStandIn } from '../e2e/stand-in.mjs';
import { Kiosk, buildDir, makeKioskDirs, startDisplay, waitFor, withText } from '../e2e/window/harness.mjs';
import { summary } from './stats.mjs';

const runs = Number(process.argv[2] ?? 30);
const warmUp = 3;
const TOKEN = 'bench-token';
const CODES = ['ITM-MAG-001', 'ITM-TLK-002', 'ITM-GAF-003'];

// Runs in the page: `args` = [codes, count]. Each burst is dispatched as a
// keyboard-wedge scanner types it, all keys at once, so the figure is the
// kiosk's own time from Enter to the frame after the new basket line, without
// the driver's key-by-key typing. Each line is removed again, so every scan
// adds one.
const measureInPage = `
  const [codes, count] = args;
  const lines = () => document.querySelectorAll('input[aria-label^="Quantity for "]').length;
  const painted = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  const press = (key) => document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  const times = [];
  for (let i = 0; i < count; i += 1) {
    document.activeElement?.blur();
    const before = lines();
    const added = new Promise((done) => {
      const observer = new MutationObserver(() => {
        if (lines() > before) { observer.disconnect(); done(); }
      });
      observer.observe(document.body, { childList: true, subtree: true });
    });
    for (const key of codes[i % codes.length]) press(key);
    const start = performance.now();
    press('Enter');
    await added;
    const inDom = performance.now() - start;
    await painted();
    times.push([performance.now() - start, inDom]);
    for (const button of document.querySelectorAll('button[aria-label^="Retirer "]')) button.click();
    // Past the basket's repeat guard for the same item.
    await new Promise((done) => setTimeout(done, 300));
  }
  return times;
`;

function rounded(times) {
  const round = (ms) => Math.round(ms * 10) / 10;
  return Object.fromEntries(Object.entries(summary(times)).map(([name, ms]) => [name, round(ms)]));
}

// The service by a provisioning file; the demo, which the file does not take, on the setup screen.
async function configure(dirs, display, apiBaseUrl) {
  await mkdir(dirs.appData, { recursive: true, mode: 0o700 });
  await chmod(dirs.appData, 0o700);
  if (!apiBaseUrl.startsWith('mock://')) {
    await writeFile(join(dirs.appData, 'provisioning.json'), JSON.stringify({ version: 1, apiBaseUrl, apiToken: TOKEN }));
    return Kiosk.start({ display: display.display, ...dirs });
  }
  const kiosk = await Kiosk.start({ display: display.display, ...dirs });
  await kiosk.waitForElement('#setup-url', { timeout: 30000 });
  for (const [id, value] of [['setup-url', apiBaseUrl], ['setup-token', TOKEN]]) {
    await kiosk.clear(await kiosk.findElement(`#${id}`));
    await kiosk.typeInto(await kiosk.findElement(`#${id}`), value);
  }
  await kiosk.click(await kiosk.findElement(withText('button', 'Enregistrer et lancer')));
  return kiosk;
}

async function startKiosk(display, apiBaseUrl) {
  const dirs = await makeKioskDirs();
  const kiosk = await configure(dirs, display, apiBaseUrl);
  await kiosk.waitForPath('/cockpit', { timeout: 30000 });
  await kiosk.waitForElement('input[aria-label="Nom ou prénom du bénévole"]', { timeout: 30000 });
  return { kiosk, dirs };
}

const results = {};
const inDom = {};

/** Scans `warmUp + runs` times; keeps the times to the painted line and to the line in the DOM under `name`. */
async function measure(kiosk, name) {
  const times = (await kiosk.evaluate(measureInPage, CODES, warmUp + runs)).slice(warmUp);
  results[name] = rounded(times.map(([painted]) => painted));
  inDom[name] = rounded(times.map(([, dom]) => dom));
}

const display = await startDisplay();
try {
  {
    const { kiosk, dirs } = await startKiosk(display, 'mock://festival');
    await measure(kiosk, 'online, demo backend');
    await kiosk.quit();
    await dirs.remove();
  }
  {
    let standIn = await startStandIn({ token: TOKEN, tlsDir: join(buildDir(), 'test-ca') });
    const { kiosk, dirs } = await startKiosk(display, `https://localhost:${standIn.port}/api/v1`);
    try {
      await measure(kiosk, 'online, HTTPS stand-in');
      await standIn.stop();
      standIn = null;
      // Before the monitor's next probe: each scan's request is refused first.
      await measure(kiosk, 'offline, request refused, then catalogue');
      await waitFor(async () => (await kiosk.execute('return document.querySelector("[data-connection-status]")?.dataset.connectionStatus')) === 'offline', {
        timeout: 45_000,
        what: 'the monitor to find the service unreachable',
      });
      await measure(kiosk, 'offline, local catalogue');
    } finally {
      await standIn?.stop();
      await kiosk.quit();
      await dirs.remove();
    }
  }
} finally {
  await display.stop();
}

console.log(`scan to basket line painted, ${runs} runs each (after ${warmUp} warm-up scans)`);
console.table(results);
// Without the frame's rendering, which follows the machine's load more than the scan's path.
console.log('scan to basket line in the DOM');
console.table(inDom);
