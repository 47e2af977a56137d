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
// For comparison: recent renters picked by a press on their card, no lookup at all.
const RECENT = ['Magasin Festival', 'Equipe Cuisine', 'Equipe Scene'];

// Runs in the page: `args` = [badges, names, count]. Each badge is dispatched
// as a keyboard-wedge scanner types it, all keys at once with no field
// focused; the time runs from its Enter to the frame after the renter's card
// (name and "Changer") appears, and to the card in the DOM. "Changer" then
// clears the renter again. Without badges, the renter's card among the
// recent ones is pressed instead, from the press.
const measureInPage = `
  const [badges, names, count] = args;
  const field = () => document.querySelector('input[aria-label="Nom ou prénom du bénévole"]');
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  const press = (key) => document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  const changeButton = () => [...document.querySelectorAll('header button')].find((b) => b.textContent.trim() === 'Changer');
  const shows = (name) => changeButton()?.closest('header').textContent.includes(name);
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
    let start;
    if (badges.length > 0) {
      for (const key of badges[i % badges.length]) press(key);
      start = performance.now();
      press('Enter');
    } else {
      field().dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
      let card;
      for (let wait = 0; !(card = [...document.querySelectorAll('header li button')].find((b) => b.textContent.includes(name))); wait += 1) {
        if (wait > 200) throw new Error('no recent card for ' + name);
        await sleep(25);
      }
      start = performance.now();
      card.click();
    }
    await shown;
    const inDom = performance.now() - start;
    // A timer queued from the next frame: the frame holding the card has been painted.
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    times.push([performance.now() - start, inDom]);
    changeButton().click();
    for (let wait = 0; !field(); wait += 1) {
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
const results = {};
try {
  const { kiosk } = counter;
  await kiosk.waitForPath('/cockpit', { timeout: 30000 });
  await kiosk.waitForElement('input[aria-label="Nom ou prénom du bénévole"]', { timeout: 30000 });
  await kiosk.evaluate(seeTheTeam);
  await waitFor(async () => (await catalogueRenters(kiosk)) === 3, { timeout: 20000, what: 'the team in the local catalogue' });
  const measure = async (badges, names) => {
    await kiosk.evaluate(measureInPage, badges, names, warmUp);
    const times = [];
    for (let done = 0; done < runs; done += BATCH) times.push(...(await kiosk.evaluate(measureInPage, badges, names, Math.min(BATCH, runs - done))));
    return times;
  };
  results.badge = await measure(BADGES, NAMES);
  results.card = await measure([], RECENT);
} finally {
  await counter.stop();
}

const format = (ms) => `${ms.toFixed(1)} ms`;
for (const [from, times] of [['badge Enter (local catalogue)', results.badge], ['press on a recent card', results.card]]) {
  for (const [what, pick] of [
    ['renter shown (frame painted)', ([painted]) => painted],
    ['renter in the DOM', ([, inDom]) => inDom],
  ]) {
    const s = summary(times.map(pick));
    console.log(`${from} to ${what}, ${runs} runs after ${warmUp} warm-up: median ${format(s.median)}, p95 ${format(s.p95)} (min ${format(s.min)}, max ${format(s.max)})`);
  }
}
