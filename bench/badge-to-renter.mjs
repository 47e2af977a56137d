// Time from a badge's Enter to the renter shown on the cockpit, in the real
// kiosk window against the HTTPS stand-in, the renter found in the local
// catalogue: seen online before, not among the recent renters the picker
// shows, so neither the screen nor the service answers for it.
//
//   LEDRONA_BUILD_DIR=build-test node bench/badge-to-renter.mjs [runs]
//
// LEDRONA_BUILD_DIR must be a -DLEDRONA_TEST_BUILD=ON tree (the window is
// driven through WebKitWebDriver).
import { startKioskOnStandIn, waitFor } from '../e2e/window/harness.mjs';
import { summary } from './stats.mjs';

const runs = Number(process.argv[2] ?? 50);
const warmUp = 5;
// The team of the stand-in's "team-badges" data set, renters 10 to 12: the picker's recent renters are 1 to 8.
const BADGES = ['LDR:1:c:renter-10', 'LDR:1:c:renter-11', 'LDR:1:c:renter-12'];
const NAMES = ['Alice Montage', 'Bruno Montage', 'Chloé Montage'];
// One script of the driver may run 30 s at most.
const BATCH = 10;

// Runs in the page: `args` = [badges, names, count]. Each badge is dispatched
// as a keyboard-wedge scanner types it, all keys at once with no field
// focused; the time runs from its Enter to the frame after the renter's card
// (name and "Changer") appears, and to the card in the DOM. "Changer" then
// clears the renter again.
const measureInPage = `
  const [badges, names, count] = args;
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  const press = (key) => document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  const changeButton = () => [...document.querySelectorAll('header button')].find((b) => b.textContent.trim() === 'Changer');
  const shows = (name) => changeButton() && document.querySelector('header').textContent.includes(name);
  const times = [];
  for (let i = 0; i < count; i += 1) {
    const name = names[i % names.length];
    document.activeElement?.blur();
    const shown = new Promise((done) => {
      const observer = new MutationObserver(() => {
        if (shows(name)) { observer.disconnect(); done(); }
      });
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    for (const key of badges[i % badges.length]) press(key);
    const start = performance.now();
    press('Enter');
    await shown;
    const inDom = performance.now() - start;
    // A timer queued from the next frame: the frame holding the card has been painted.
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    times.push([performance.now() - start, inDom]);
    changeButton().click();
    for (let wait = 0; !document.querySelector('input[aria-label="Nom ou prénom du bénévole"]'); wait += 1) {
      if (wait > 200) throw new Error('the renter field did not come back');
      await sleep(25);
    }
    await sleep(200);
  }
  return times;
`;

// The team seen online: a renter search leaves them in the local catalogue.
const seeTheTeam = `
  const field = document.querySelector('input[aria-label="Nom ou prénom du bénévole"]');
  const setText = (text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  setText('montage');
  for (let i = 0; document.querySelectorAll('[role="option"]').length < 3; i += 1) {
    if (i > 400) throw new Error('the team was not found');
    await new Promise((done) => setTimeout(done, 25));
  }
  setText('');
`;

async function catalogueRenters(kiosk) {
  const loaded = await kiosk.invoke('sql_load', { db: 'sqlite:local_catalogue.db' });
  const rows = await kiosk.invoke('sql_select', {
    rid: loaded.value,
    query: "SELECT uuid FROM catalogue_records WHERE kind = 'renter' AND uuid IN ('renter-10', 'renter-11', 'renter-12')",
    values: [],
  });
  return rows.ok ? rows.value.length : 0;
}

const counter = await startKioskOnStandIn({ token: 'bench-token', fixture: 'team-badges' });
let times;
try {
  const { kiosk } = counter;
  await kiosk.waitForPath('/cockpit', { timeout: 30000 });
  await kiosk.waitForElement('input[aria-label="Nom ou prénom du bénévole"]', { timeout: 30000 });
  await kiosk.evaluate(seeTheTeam);
  await waitFor(async () => (await catalogueRenters(kiosk)) === 3, { timeout: 20000, what: 'the team in the local catalogue' });
  await kiosk.evaluate(measureInPage, BADGES, NAMES, warmUp);
  times = [];
  for (let done = 0; done < runs; done += BATCH) {
    times.push(...(await kiosk.evaluate(measureInPage, BADGES, NAMES, Math.min(BATCH, runs - done))));
  }
} finally {
  await counter.stop();
}

const format = (ms) => `${ms.toFixed(1)} ms`;
for (const [what, pick] of [
  ['renter shown (frame painted)', ([painted]) => painted],
  ['renter in the DOM', ([, inDom]) => inDom],
]) {
  const s = summary(times.map(pick));
  console.log(`badge Enter to ${what}, ${runs} badges after ${warmUp} warm-up: median ${format(s.median)}, p95 ${format(s.p95)} (min ${format(s.min)}, max ${format(s.max)})`);
}
