// A soak: a robot works the real kiosk window for thousands of scans,
// checkouts and returns against the HTTPS stand-in, through dropped
// connections, cut replies, late replies, 5xx bursts, two outages, one killed
// web process and one host killed with SIGKILL and started again. It prints
// the writes lost and the writes applied twice (counted at the stand-in), the
// PSS of each kiosk process every 100 scans, and scan-to-line times early and
// late.
//
//   LEDRONA_BUILD_DIR=build-test node bench/soak.mjs [scans] [outage seconds]
//
// LEDRONA_BUILD_DIR must be a -DLEDRONA_TEST_BUILD=ON tree. soak() is also
// the short version the test command runs (e2e/window/soak.test.mjs).
import { fileURLToPath } from 'node:url';

import {
  KioskProcess,
  makeKioskDirs,
  processTree,
  queueSql,
  startDisplay,
  startTrustedStandIn,
  waitFor,
  writeProvisioning,
} from '../e2e/window/harness.mjs';
import { mib, pssKiB } from './processes.mjs';
import { summary } from './stats.mjs';

const TOKEN = 'soak-token';
const RENTERS = 24;
const SAMPLE_EVERY = 100;
const TOOLS = [['Soak tool A', 'SOAK-A'], ['Soak tool B', 'SOAK-B']];

// Helpers every page script starts with. Scans are the wedge's keys
// dispatched in the page, as bench/scan-to-basket.mjs does; a scan's time runs
// from its first key to the frame that shows the basket's new total.
const PAGE = `
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  const text = (element) => element.textContent.replace(/\\s+/g, ' ').trim();
  const button = (label) => [...document.querySelectorAll('button')].find((b) => text(b) === label && !b.disabled);
  const renterField = () => document.querySelector('input[aria-label="Nom ou prénom du bénévole"]');
  const notices = () => [...document.querySelectorAll('[data-kind] p')].map(text);
  const total = () => {
    const heading = [...document.querySelectorAll('h3')].find((h) => /^Panier \\(/i.test(text(h)));
    const sum = heading && /Σ (\\d+)/.exec(text(heading));
    return sum ? Number(sum[1]) : 0;
  };
  // Resolves with the ms from \`start\` to the frame after \`probe\` holds, or null after \`ms\`.
  const whenShown = (probe, start, ms) => new Promise((done) => {
    let timer;
    const finish = (value) => { observer.disconnect(); clearTimeout(timer); done(value); };
    const check = () => { if (probe()) { observer.disconnect(); requestAnimationFrame(() => setTimeout(() => finish(performance.now() - start), 0)); } };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    timer = setTimeout(() => finish(null), ms);
    check();
  });
  const setField = (field, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  async function pickRenter(name) {
    button('Changer')?.click();
    if (await whenShown(renterField, performance.now(), 10000) === null) return false;
    setField(renterField(), name);
    const option = () => [...document.querySelectorAll('li[role=option] button')].find((b) => text(b).includes(name));
    if (await whenShown(option, performance.now(), 15000) === null) return false;
    option().click();
    return (await whenShown(() => button('Changer'), performance.now(), 10000)) !== null;
  }
  async function closeOverlay() {
    document.activeElement?.blur?.();
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    await whenShown(renterField, performance.now(), 10000);
  }
`;

// Picks the renter and scans `codes`; each scan's time, or null for one that did not land.
const BUILD = `${PAGE}
  const [renter, codes] = args;
  if (!(await pickRenter(renter))) return { picked: false, times: [] };
  const times = [];
  const misses = [];
  const lastAt = {};
  for (const code of codes) {
    // Past the basket's guard against one scan delivered twice, which
    // counts from the line added before.
    const wait = 300 - (performance.now() - (lastAt[code] ?? -1e9));
    if (wait > 0) await sleep(wait);
    const before = total();
    document.activeElement?.blur?.();
    const start = performance.now();
    for (const key of [...code, 'Enter']) document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    const ms = await whenShown(() => total() > before, start, 20000);
    lastAt[code] = performance.now();
    times.push(ms);
    if (ms === null) {
      const mode = document.querySelector('[role="tab"][aria-selected="true"]')?.dataset.mode;
      const later = await whenShown(() => total() > before, performance.now(), 10000);
      misses.push({ code, notices: notices(), path: location.pathname, mode, landedLater: later !== null });
    }
  }
  return { picked: true, times, misses };
`;

// Confirms what the screen holds (checkout or return) as a person would: a
// failure shown, they try again. Resolves with the outcome ('online',
// 'offline' or 'failed') and the basket confirmed, as the cockpit keeps it.
const CONFIRM = `${PAGE}
  const [label, done, doneOffline] = args;
  const work = JSON.parse(localStorage.getItem('ledrona-kiosk-work-storage') ?? 'null')?.state?.cockpit?.work;
  const basket = (work?.cart ?? []).map((line) => ({ item_id: line.item_id, quantity: line.quantity }));
  const overlay = () => [...document.querySelectorAll('button span')].map(text).find((t) => t === done || t === doneOffline);
  const attempt = async () => {
    if ((await whenShown(() => button(label), performance.now(), 20000)) === null) return 'failed';
    const shown = notices().length;
    button(label).click();
    const settled = () => overlay() ?? (notices().length > shown && document.querySelector('[data-kind=error]') ? 'error' : null);
    await whenShown(settled, performance.now(), 45000);
    const seen = overlay();
    if (!seen) return null;
    await closeOverlay();
    return seen === done ? 'online' : 'offline';
  };
  let outcome = null;
  for (let tries = 0; tries < 4 && outcome === null; tries += 1) {
    outcome = await attempt();
    if (outcome === null) await sleep(1500);
  }
  return { outcome: outcome ?? 'failed', renterId: work?.renter?.id ?? null, basket };
`;

// Opens the renter's rentals in return mode; true when exactly one opened.
const OPEN_RETURN = `${PAGE}
  const [renter] = args;
  if (!(await pickRenter(renter))) return false;
  const returnTab = document.querySelector('[role="tab"][data-mode="return"]');
  returnTab.click();
  return (await whenShown(() => button('✓ VALIDER LE RETOUR'), performance.now(), 10000)) !== null;
`;

const CLEAR = `${PAGE}
  button('Changer')?.click();
  document.querySelector('[role="tab"][data-mode="rental"]')?.click();
  return (await whenShown(renterField, performance.now(), 10000)) !== null;
`;

// Lines of a checkout as the stand-in records them, for counting.
const fingerprint = (renterId, lines) =>
  `${renterId}|${[...lines].map((l) => `${l.item_id}x${l.quantity}`).sort().join(',')}`;

function groupBy(values, keyOf) {
  const groups = new Map();
  for (const value of values) groups.set(keyOf(value), [...(groups.get(keyOf(value)) ?? []), value]);
  return groups;
}

// Least-squares slope of `points` ([x, y]) per unit of x.
function slope(points) {
  const n = points.length;
  const mx = points.reduce((s, [x]) => s + x, 0) / n;
  const my = points.reduce((s, [, y]) => s + y, 0) / n;
  const sxx = points.reduce((s, [x]) => s + (x - mx) ** 2, 0);
  const sxy = points.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0);
  return sxx === 0 ? 0 : sxy / sxx;
}

/**
 * Works the kiosk for `scans` scans; the faults come at fixed shares of the
 * run: outages of `outageMs` at a quarter and at three fifths, the web
 * process killed at two fifths, the host at four fifths, one network fault
 * on every fifth posting. Resolves with the figures; `log` gets progress.
 */
export async function soak({ scans = 2000, outageMs = 60_000, scansPerRound = [3, 8], log = () => {} } = {}) {
  const [display, dirs, standIn] = await Promise.all([startDisplay(), makeKioskDirs(), startTrustedStandIn({ token: TOKEN })]);
  let running = null;
  try {
    // Renters enough that each has at most one rental open when its turn
    // comes, and two tools whose stock never runs out.
    const renters = [];
    for (let n = 1; n <= RENTERS; n += 1) {
      renters.push((await standIn.call('POST', '/api/v1/renters', { name: `Soak ${String(n).padStart(2, '0')}` })).data);
    }
    for (const [name, code] of TOOLS) await standIn.call('POST', '/api/v1/items', { name, code, quantity: 1_000_000 });
    await writeProvisioning(dirs, { version: 1, apiBaseUrl: `https://localhost:${standIn.port}/api/v1`, apiToken: TOKEN });
    running = await KioskProcess.launch({ display: display.display, ...dirs });
    // A round's script may wait on a posting through a fault: longer than the driver's 30 s.
    const attach = async () => {
      const session = await running.attach();
      await session.session('POST', '/timeouts', { script: 300_000 });
      return session;
    };
    let page = await attach();
    await page.waitForPath('/cockpit');

    const expected = new Map();
    let confirmedReturns = 0;
    const times = [];
    const samples = [];
    const events = { outages: 0, webKill: false, hostKill: false, faults: 0, unlanded: 0, skippedRounds: 0 };
    let done = 0;
    let round = 0;
    let postings = 0;
    let nextSample = 0;

    const sample = async () => {
      for (const p of await processTree(running.pid)) samples.push({ scans: done, pid: p.pid, name: p.name, kib: await pssKiB(p.pid) });
    };
    const outageAt = [Math.floor(scans / 4), Math.floor((scans * 3) / 5)];
    // Before each posting, now and then, a fault of the network for it.
    const FAULTS = [[{ kind: 'drop' }, { kind: 'drop' }], [{ kind: 'cut' }], [{ kind: 'error' }, { kind: 'error' }], [{ kind: 'late', delayMs: 17_000 }]];
    const faultFor = async () => {
      postings += 1;
      if (postings % 5 !== 0) return;
      events.faults += 1;
      await standIn.call('POST', '/__stand-in/faults', FAULTS[(postings / 5) % FAULTS.length]);
    };

    while (done < scans) {
      round += 1;
      const renter = renters[round % renters.length];
      const [fewest, most] = scansPerRound;
      const count = fewest + (round % (most - fewest + 1));
      const codes = Array.from({ length: count }, (_, i) => TOOLS[i % (2 + (round % 3)) === 0 ? 1 : 0][1]);
      if (outageAt.length > 0 && done >= outageAt[0]) {
        outageAt.shift();
        events.outages += 1;
        log(`outage of ${outageMs / 1000} s at ${done} scans`);
        await standIn.call('POST', '/__stand-in/outage', { ms: outageMs });
      }
      const built = await page.evaluate(BUILD, renter.name, codes);
      if (!built.picked) {
        events.skippedRounds += 1;
        await page.evaluate(CLEAR);
        continue;
      }
      for (const ms of built.times) if (ms !== null) times.push(ms);
      for (const miss of built.misses) log(`a scan did not land: ${JSON.stringify(miss)}`);
      events.unlanded += built.misses.length;
      done += built.times.length;

      // The work in progress survives an end of the web process and of the host.
      if (!events.webKill && done >= (scans * 2) / 5) {
        events.webKill = true;
        log(`web process killed at ${done} scans`);
        const from = running.output.length;
        process.kill(await running.processNamed('WebKitWebProces'), 'SIGKILL');
        await waitFor(() => /ledrona-kiosk: loaded /.test(running.output.slice(from)), { timeout: 60_000, what: 'the page again' });
        page = await attach();
      } else if (!events.hostKill && done >= (scans * 4) / 5) {
        events.hostKill = true;
        log(`host killed at ${done} scans`);
        process.kill(running.pid, 'SIGKILL');
        running = await running.relaunch();
        page = await attach();
        await page.waitForPath('/cockpit');
      }

      await faultFor();
      const { outcome, renterId, basket } = await page.evaluate(CONFIRM, "✓ VALIDER L'EMPRUNT", 'Emprunt validé !', 'Emprunt validé (hors ligne) !');
      // A fault the posting did not use (the service was out) would fall on a scan.
      await standIn.call('DELETE', '/__stand-in/faults');
      if (outcome !== 'failed') {
        const key = fingerprint(renterId, basket);
        expected.set(key, (expected.get(key) ?? 0) + 1);
      }
      if (outcome === 'online' && round % 2 === 0 && (await page.evaluate(OPEN_RETURN, renter.name))) {
        await faultFor();
        const returned = await page.evaluate(CONFIRM, '✓ VALIDER LE RETOUR', 'Retour validé !', 'Retour validé (hors ligne) !');
        await standIn.call('DELETE', '/__stand-in/faults');
        if (returned.outcome !== 'failed') confirmedReturns += 1;
      }
      await page.evaluate(CLEAR);
      if (done >= nextSample) {
        nextSample += SAMPLE_EVERY;
        await sample();
        log(`${done} scans, round ${round}`);
      }
    }

    // The service back and quiet: everything queued goes out.
    await standIn.call('DELETE', '/__stand-in/outage');
    await standIn.call('DELETE', '/__stand-in/faults');
    await waitFor(async () => (await queueSql(page, 'sql_select', 'SELECT id FROM request_queue')).length === 0, {
      timeout: 180_000,
      interval: 1000,
      what: 'the queue to empty',
    });
    // Still answering: a scan lands on the cockpit.
    await page.evaluate(CLEAR);
    const last = await page.evaluate(BUILD, renters[0].name, [TOOLS[0][1]]);
    const answers = (await page.path()) === '/cockpit' && last.picked && last.times[0] !== null;

    const { ledger } = await standIn.call('GET', '/__stand-in/faults');
    const applied = new Map();
    for (const entry of ledger.filter((e) => e.path === '/kiosk/movements')) {
      const key = fingerprint(entry.body.renter_id, entry.body.lines);
      applied.set(key, (applied.get(key) ?? 0) + 1);
    }
    let lost = 0;
    let twice = 0;
    for (const key of new Set([...expected.keys(), ...applied.keys()])) {
      const difference = (applied.get(key) ?? 0) - (expected.get(key) ?? 0);
      if (difference < 0) lost -= difference;
      else twice += difference;
    }
    const returnPaths = ledger.filter((e) => e.path.endsWith('/return-lines')).map((e) => e.path);
    const distinctReturns = new Set(returnPaths).size;
    lost += Math.max(0, confirmedReturns - distinctReturns);
    twice += returnPaths.length - distinctReturns;
    // And no write key applied twice (scans carry none).
    const keys = ledger.filter((e) => e.key !== null).map((e) => e.key);
    twice += keys.length - new Set(keys).size;

    return { scans: done, rounds: round, lost, twice, answers, times, samples, events, checkouts: [...expected.values()].reduce((a, b) => a + b, 0), returns: confirmedReturns };
  } finally {
    await running?.stop();
    await Promise.all([standIn.stop(), display.stop()]);
    await dirs.remove();
  }
}

/** PSS growth per 1,000 scans of each process sampled at least three times after the first 200 scans. */
export function growth(samples) {
  const byPid = groupBy(samples.filter((s) => s.scans >= 200), (s) => s.pid);
  return [...byPid.values()]
    .filter((own) => own.length >= 3)
    .map((own) => ({ name: own[0].name, from: own[0].scans, to: own.at(-1).scans, mibPer1000: (slope(own.map((s) => [s.scans, s.kib])) * 1000) / 1024 }));
}

async function main() {
  const scans = Number(process.argv[2] ?? 2000);
  const outageMs = Number(process.argv[3] ?? 60) * 1000;
  const started = Date.now();
  const result = await soak({ scans, outageMs, log: (line) => console.log(`[soak ${((Date.now() - started) / 1000).toFixed(0)} s] ${line}`) });
  const early = summary(result.times.slice(0, 200));
  const late = summary(result.times.slice(-200));
  console.log(`\n${result.scans} scans in ${result.rounds} rounds (${result.checkouts} checkouts, ${result.returns} returns), ${((Date.now() - started) / 60000).toFixed(1)} min`);
  console.log(`events: ${JSON.stringify(result.events)}`);
  console.log(`writes lost: ${result.lost}; writes applied twice: ${result.twice}; kiosk answers at the end: ${result.answers}`);
  console.log(`scan to line p95: first 200 ${early.p95.toFixed(1)} ms, last 200 ${late.p95.toFixed(1)} ms (ratio ${(late.p95 / early.p95).toFixed(2)}); medians ${early.median.toFixed(1)} / ${late.median.toFixed(1)} ms`);
  console.log('PSS samples (MiB):');
  for (const [scansDone, rows] of groupBy(result.samples, (s) => s.scans)) {
    console.log(`  ${String(scansDone).padStart(5)} scans: ${rows.map((r) => `${r.name} ${mib(r.kib)}`).join(', ')}`);
  }
  console.log('PSS growth per 1,000 scans, after the first 200:');
  for (const g of growth(result.samples)) console.log(`  ${g.name} (scans ${g.from}–${g.to}): ${g.mibPer1000.toFixed(2)} MiB`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main().then(
    () => process.exit(0),
    (error) => {
      console.error(error);
      process.exit(1);
    },
  );
}
