// Time from the first key of a scanner burst (36 characters and Enter) to the
// basket line painted, on the cockpit with the demo backend (mock://festival),
// in the real kiosk window and in Chromium.
//
//   LEDRONA_BUILD_DIR=build-test node bench/scan-to-basket.mjs [runs] [window|chromium]
//
// LEDRONA_BUILD_DIR must be a -DLEDRONA_TEST_BUILD=ON tree (the window is
// driven through WebKitWebDriver; Chromium loads its dist/). Each page makes
// an item with a 36-character code through the cockpit's create dialog, then
// scans it `runs` times after 5 warm-up scans, emptying the basket between.
import { configEntry, withStoredState } from '../e2e/browser/harness.mjs';
import { waitFor, withText } from '../e2e/window/harness.mjs';
import { evaluateBody, withChromiumPage, withKioskWindow } from './engines.mjs';
import { summary } from './stats.mjs';

const runs = Number(process.argv[2] ?? 50);
/** Only one of the two engines, to compare builds of the kiosk quickly. */
const only = process.argv[3];
const warmUp = 5;
const CODE = 'BENCH-0123456789-ABCDEFGHIJKLMNOPQRS';
const NAME = 'Banc de mesure';
if (CODE.length !== 36) throw new Error('the scanned code must have 36 characters');
const BATCH = 10;

// Runs in the page: `args` = [runs, warmUp, code, name, makeItem]. Makes the item (when asked), then
// times each scan: keys dispatched as the wedge delivers them, the end taken
// in a timer task queued from the first animation frame after the line
// appears, that is once the frame holding it has been painted.
const measureInPage = `
  const [runs, warmUp, code, name, makeItem] = args;
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  const until = async (probe, what) => {
    for (let i = 0; i < 200; i += 1) { if (probe()) return; await sleep(25); }
    throw new Error('timed out waiting for ' + what);
  };
  const setField = (id, value) => {
    const field = document.getElementById(id);
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const button = (label) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label || b.title === label);

  await until(() => button('Créer un nouvel outil'), 'the cockpit');
  if (makeItem) {
    button('Créer un nouvel outil').click();
    await until(() => document.getElementById('create-item-name'), 'the create dialog');
    setField('create-item-name', name);
    setField('create-item-code', code);
    setField('create-item-quantity', '9999');
    document.querySelector('[role="dialog"] form').requestSubmit();
    await until(() => !document.getElementById('create-item-name'), 'the create dialog to close');
    // With printing on, the new item's print dialog follows: closed by Escape.
    await sleep(500);
    document.querySelector('[role="dialog"]')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await until(() => !document.querySelector('[role="dialog"]'), 'the print dialog to close');
  }

  const removeButton = () => document.querySelector('button[aria-label="Retirer ' + name + ' du panier"]');
  const scanOnce = () => new Promise((done) => {
    let start;
    const observer = new MutationObserver(() => {
      if (!removeButton()) return;
      observer.disconnect();
      // A timer, not a message: WebKit delivered a MessageChannel message
      // behind later frames, up to 50 ms after the frame was on the screen.
      requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
    });
    observer.observe(document.body, { childList: true, subtree: true });
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    start = performance.now();
    for (const key of [...code, 'Enter']) {
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    }
  });

  const times = [];
  for (let i = 0; i < warmUp + runs; i += 1) {
    const ms = await scanOnce();
    if (i >= warmUp) times.push(ms);
    removeButton().click();
    await until(() => !removeButton(), 'the line to go');
    // Past the basket's guard against one scan delivered twice.
    await sleep(300);
  }
  return times;
`;


function inWindow() {
  return withKioskWindow(async (kiosk) => {
    // Configured for the demo backend through the setup screen.
    await kiosk.waitForElement(withText('h1', 'Configuration du kiosk'), { timeout: 30000 });
    for (const [id, value] of [['setup-url', 'mock://festival'], ['setup-token', 'demo-token']]) {
      const field = await kiosk.findElement(`#${id}`);
      await kiosk.clear(field);
      await kiosk.typeInto(field, value);
    }
    await kiosk.click(await kiosk.findElement(withText('button', 'Enregistrer et lancer')));
    await waitFor(async () => (await kiosk.path()) === '/cockpit', { timeout: 20000, what: 'the cockpit' });
    // In batches: one script of the driver may run 30 s at most.
    await kiosk.evaluate(measureInPage, 0, warmUp, CODE, NAME, true);
    const times = [];
    for (let done = 0; done < runs; done += BATCH) {
      times.push(...(await kiosk.evaluate(measureInPage, Math.min(BATCH, runs - done), 0, CODE, NAME, false)));
    }
    return times;
  });
}

function inChromium() {
  return withChromiumPage(async (page, env) => {
    await withStoredState(page, env.baseUrl, configEntry(), '/cockpit');
    await page.getByRole('tablist').waitFor();
    return evaluateBody(page, measureInPage, [runs, warmUp, CODE, NAME, true]);
  });
}

const format = (ms) => `${ms.toFixed(1)} ms`;

for (const [where, measure] of [
  ['kiosk window (WebKitGTK)', inWindow, 'window'],
  ['Chromium', inChromium, 'chromium'],
].filter(([, , name]) => only === undefined || only === name)) {
  const s = summary(await measure());
  console.log(`${where}: ${runs} scans, median ${format(s.median)}, p95 ${format(s.p95)} (min ${format(s.min)}, max ${format(s.max)})`);
}
