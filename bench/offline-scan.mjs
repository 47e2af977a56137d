// Time from a scanner burst's Enter to the basket line painted, in the real
// kiosk window: online on the demo backend ("mock://festival"), online against
// the HTTPS stand-in, and offline (the stand-in stopped) from the local
// catalogue the online scans filled.
//
//   LEDRONA_BUILD_DIR=build-test node bench/offline-scan.mjs [runs]
//
// LEDRONA_BUILD_DIR must be a -DLEDRONA_TEST_BUILD=ON tree: WebKitWebDriver
// types each burst, as a keyboard-wedge scanner does.
import { chmod, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

import { startStandIn } from '../e2e/stand-in.mjs';
import { Keys, Kiosk, buildDir, makeKioskDirs, startDisplay, waitFor } from '../e2e/window/harness.mjs';

const runs = Number(process.argv[2] ?? 30);
const warmUp = 3;
const TOKEN = 'bench-token';
const CODES = ['ITM-MAG-001', 'ITM-TLK-002', 'ITM-GAF-003'];
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Runs in the page once: from each Enter to the frame after a new basket line
// appeared; each measured line is removed again, so every scan adds a line.
const installProbe = `
  window.__scanTimes = [];
  let enterAt = null;
  window.addEventListener('keydown', (event) => { if (event.key === 'Enter') enterAt = performance.now(); }, true);
  const lines = () => document.querySelectorAll('input[aria-label^="Quantity for "]').length;
  let seen = lines();
  new MutationObserver(() => {
    const now = lines();
    if (now > seen && enterAt !== null) {
      const start = enterAt;
      enterAt = null;
      requestAnimationFrame(() => setTimeout(() => {
        window.__scanTimes.push(performance.now() - start);
        for (const button of document.querySelectorAll('button[aria-label^="Retirer "]')) button.click();
      }, 0));
    }
    seen = now;
  }).observe(document.body, { childList: true, subtree: true });
`;

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  const round = (ms) => Math.round(ms * 10) / 10;
  return { median: round(at(0.5)), p95: round(at(0.95)), min: round(sorted[0]), max: round(sorted.at(-1)) };
}

async function startKiosk(display, apiBaseUrl) {
  const dirs = await makeKioskDirs();
  await mkdir(dirs.appData, { recursive: true, mode: 0o700 });
  await chmod(dirs.appData, 0o700);
  // WebDriver types a burst key by key; on a loaded machine keys can be further apart than a scanner's.
  const payload = { version: 1, apiBaseUrl, apiToken: TOKEN, scannerTimeoutMs: 500 };
  await writeFile(join(dirs.appData, 'provisioning.json'), JSON.stringify(payload));
  const kiosk = await Kiosk.start({ display: display.display, ...dirs });
  await kiosk.waitForPath('/cockpit', { timeout: 30000 });
  // The renter field has the focus at first; scans must reach the cockpit.
  await kiosk.execute('document.activeElement?.blur()');
  await kiosk.execute(installProbe);
  return { kiosk, dirs };
}

async function measure(kiosk, count) {
  await kiosk.execute('window.__scanTimes = []');
  for (let i = 0; i < count; i += 1) {
    await kiosk.typeKeys(`${CODES[i % CODES.length]}${Keys.enter}`);
    await waitFor(async () => (await kiosk.execute('return window.__scanTimes.length')) === i + 1, { what: `scan ${i + 1}` });
    // Past the basket's repeat guard for the same item.
    await sleep(300);
  }
  const times = await kiosk.execute('return window.__scanTimes');
  return times.slice(warmUp);
}

const display = await startDisplay();
const results = {};
try {
  {
    const { kiosk, dirs } = await startKiosk(display, 'mock://festival');
    results['online, demo backend'] = summary(await measure(kiosk, warmUp + runs));
    await kiosk.quit();
    await dirs.remove();
  }
  {
    let standIn = await startStandIn({ token: TOKEN, tlsDir: join(buildDir(), 'test-ca') });
    const { kiosk, dirs } = await startKiosk(display, `https://localhost:${standIn.port}/api/v1`);
    try {
      results['online, HTTPS stand-in'] = summary(await measure(kiosk, warmUp + runs));
      await standIn.stop();
      standIn = null;
      results['offline, local catalogue'] = summary(await measure(kiosk, warmUp + runs));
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
