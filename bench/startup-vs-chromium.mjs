// The Release kiosk against Debian's Chromium in app mode, showing the same
// built application (the Release tree's dist/, from a loopback server), side
// by side under one Xvfb with evilwm:
//
//   LEDRONA_BUILD_DIR=build-test LEDRONA_RELEASE_DIR=build-rel node bench/startup-vs-chromium.mjs [rounds]
//
// Two screens: the setup screen (nothing stored) and the cockpit (the demo
// configuration stored). Each round starts both programs on both screens, in
// alternating order, after one warm-up round. "Visible" is the first moment
// the X screen shows the settled frame, read from Xvfb's frame buffer file;
// PSS is summed over each program's process tree 3 s after that.
// LEDRONA_BENCH_FRAMES=<dir> keeps each settled frame of the first measured
// round as a PNG, to check that both show the same screen;
// LEDRONA_BENCH_TIMELINE=1 prints each start's frames (ms after the start:
// pixels that differ from the settled frame); LEDRONA_BEFORE_DIR=<tree>
// measures a second kiosk in the same rounds; LEDRONA_BENCH_SCREEN=kiosk
// measures on the kiosk's own set-up (a 1280 x 800 screen, no window
// manager, both filling the same 1280 x 800 viewport).
import { cp, mkdir, mkdtemp, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

import { configEntry } from '../e2e/browser/harness.mjs';
import { serveDist } from '../e2e/browser/static-server.mjs';
import { Kiosk, launch, makeKioskDirs, processTree, repoRoot, startDisplay, waitFor } from '../e2e/window/harness.mjs';
import { browserProcessesOutside, chromiumNames, median, mib, webKitNames, withPss } from './processes.mjs';
import { ScreenWatch, now, writeFrameAsPng } from './screen-watch.mjs';

const rounds = Number(process.argv[2] ?? 10);
const releaseDir = resolve(repoRoot, process.env.LEDRONA_RELEASE_DIR ?? 'build-rel');
const releaseKiosk = join(releaseDir, 'ledrona-kiosk');
const framesDir = process.env.LEDRONA_BENCH_FRAMES;
// A second kiosk (a tree with ledrona-kiosk) measured in the same rounds: before and after a change.
const beforeDir = process.env.LEDRONA_BEFORE_DIR;
const kioskScreen = process.env.LEDRONA_BENCH_SCREEN === 'kiosk';
const pssDelayMs = 3000;
const pssEveryMs = 250;
// A loaded machine can take seconds between the window's background and the
// page: the screen counts as settled only after minMs, and once no new frame
// has come for quietMs.
// Frames within `tolerance` pixels of the settled one count as equal to it:
// a caret blinks, a scroll bar fades, the pointer changes its shape.
const settleRule = { minMs: 6000, quietMs: 2000, tolerance: 3000 };
const settleTimeoutMs = 30000;
const screens = ['setup', 'cockpit'];
const storedFor = { setup: {}, cockpit: configEntry() };

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const chromiumArgs = (url, profile) => [
  `--app=${url}`,
  `--user-data-dir=${profile}`,
  // Without a window manager Chromium's own frame takes a pixel on each side
  // of its window, and a 1278 px viewport falls under the cockpit's wide
  // layout: its window then reaches a pixel past each edge of the screen.
  ...(kioskScreen ? ['--window-position=-1,0', '--window-size=1282,800'] : ['--window-position=0,0', '--window-size=1280,800']),
  '--no-first-run',
  '--no-default-browser-check',
  '--password-store=basic',
  // A page in French offered for translation would add a bubble late.
  '--lang=fr',
  '--disable-features=Translate',
  // As root it needs --no-sandbox, and --test-type keeps the warning bar
  // about that flag away.
  ...(process.getuid() === 0 ? ['--no-sandbox', '--test-type'] : []),
];

// --- stored state: one template per program and screen ----------------------

const seedScript = `localStorage.clear();
  for (const [key, value] of Object.entries(arguments[0])) localStorage.setItem(key, JSON.stringify(value));`;
const configKey = 'ledrona-kiosk-config';

/**
 * A kiosk data directory whose local storage holds `entries` and nothing
 * else; a restart in between checks that the storage keeps them.
 */
async function kioskTemplate(display, entries) {
  const dirs = await makeKioskDirs();
  let kiosk = await Kiosk.start({ display, ...dirs });
  await kiosk.execute(seedScript, entries);
  kiosk = await kiosk.restart();
  // An unconfigured kiosk writes its default configuration as it starts.
  const kept = await kiosk.execute('return JSON.parse(localStorage.getItem(arguments[0]))?.state.isConfigured ?? false', configKey);
  const expected = entries[configKey]?.state.isConfigured ?? false;
  if (kept !== expected) throw new Error(`the kiosk kept isConfigured ${kept}, not ${expected}`);
  await kiosk.execute(seedScript, entries);
  await kiosk.quit();
  return dirs;
}

/** A Chromium profile whose local storage for `baseUrl` holds `entries` and nothing else. */
async function chromiumTemplate(baseUrl, entries) {
  const profile = await mkdtemp(join(tmpdir(), 'ledrona-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(`${baseUrl}/setup`);
  await page.evaluate(new Function(seedScript), entries);
  await context.close();
  return profile;
}

// --- one start ----------------------------------------------------------------

async function freshKioskHome(template) {
  const dirs = await makeKioskDirs();
  await cp(template.root, dirs.root, { recursive: true });
  return { env: { XDG_DATA_HOME: dirs.dataHome, TMPDIR: dirs.tmpDir }, remove: dirs.remove };
}

// A new profile each start; the cockpit's gets the template's local storage.
async function freshChromiumProfile(template, seeded) {
  const profile = await mkdtemp(join(tmpdir(), 'ledrona-chromium-'));
  if (seeded) {
    await cp(join(template, 'Default', 'Local Storage'), join(profile, 'Default', 'Local Storage'), { recursive: true });
  }
  return profile;
}

const kioskProgram = (binary) => ({
  foreignNames: webKitNames,
  async prepare(screen, templates) {
    const home = await freshKioskHome(templates.kiosk[screen]);
    return { command: binary, args: [], env: home.env, debianPackage: 'the kiosk build', remove: home.remove };
  },
});

const programs = {
  kiosk: kioskProgram(releaseKiosk),
  ...(beforeDir && { 'kiosk before': kioskProgram(join(resolve(repoRoot, beforeDir), 'ledrona-kiosk')) }),
  chromium: {
    foreignNames: chromiumNames,
    async prepare(screen, templates, baseUrl) {
      const profile = await freshChromiumProfile(templates.chromium, screen === 'cockpit');
      return {
        command: '/usr/bin/chromium',
        args: chromiumArgs(`${baseUrl}/`, profile),
        env: {},
        debianPackage: 'chromium',
        remove: () => rm(profile, { recursive: true, force: true }),
      };
    },
  },
};

async function endTree(child) {
  const pids = (await processTree(child.pid)).map((p) => p.pid);
  const alive = () => pids.filter((pid) => existsSync(`/proc/${pid}`));
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // Already gone.
  }
  await waitFor(() => alive().length === 0, { timeout: 10000, what: 'the program to end' }).catch(() => {
    for (const pid of alive()) process.kill(pid, 'SIGKILL');
  });
}

// PSS samples of the tree every `pssEveryMs` until the screen has settled
// and 3 s have passed since it became visible; the sample nearest to that
// moment counts.
async function observe(child, program, started, watch) {
  const samples = [];
  for (;;) {
    const settled = await watch.settled(started, settleRule);
    if (settled && now() >= settled.visibleAt + pssDelayMs) {
      const wanted = settled.visibleAt + pssDelayMs;
      const nearest = samples.reduce((best, s) => (Math.abs(s.time - wanted) < Math.abs(best.time - wanted) ? s : best));
      return { settled, ...nearest };
    }
    if (now() - started > settleTimeoutMs) throw new Error(`${program}: the screen did not settle within ${settleTimeoutMs} ms`);
    const time = now();
    const tree = await processTree(child.pid);
    const outside = await browserProcessesOutside(programs[program].foreignNames, new Set(tree.map((p) => p.pid)));
    // Started since this start: the program's own, out of its tree (Chromium's
    // crash handlers are re-parented to init); only one program runs at a time.
    const strays = outside.filter((p) => p.startedMs >= started);
    const memory = await withPss([...tree, ...strays]);
    const foreign = outside.length - strays.length;
    samples.push({ time, memory, foreign });
    await sleep(pssEveryMs);
  }
}

async function measure({ program, screen, watch, display, templates, baseUrl, framePath }) {
  const run = await programs[program].prepare(screen, templates, baseUrl);
  watch.mark();
  const started = now();
  const child = await launch(run.command, run.args, {
    env: { PATH: process.env.PATH, HOME: process.env.HOME, DISPLAY: display, NO_AT_BRIDGE: '1', ...run.env },
    stdio: 'ignore',
    detached: true,
  }, run.debianPackage);
  try {
    const { settled, memory, foreign } = await observe(child, program, started, watch);
    if (framePath) await writeFrameAsPng(await watch.snapshot(), framePath);
    if (process.env.LEDRONA_BENCH_TIMELINE) console.log(program, screen, (await watch.ask('compare')).map((f) => `${(f.time - started).toFixed(0)}:${f.pixels}`).join(' '));
    return { visibleMs: settled.visibleAt - started, memory, foreign };
  } finally {
    await endTree(child);
    await run.remove();
  }
}

// --- report -------------------------------------------------------------------

const range = (values) => `${median(values).toFixed(0)} (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`;

// Samples taken beside foreign browser processes count only when there is
// no other kind; the report says which.
function pssSummary(samples) {
  const alone = samples.filter((s) => s.foreign === 0);
  const counted = alone.length > 0 ? alone : samples;
  const total = median(counted.map((s) => s.memory.reduce((sum, p) => sum + p.pssKiB, 0)));
  const byName = {};
  for (const name of new Set(counted.flatMap((s) => s.memory.map((p) => p.name)))) {
    byName[name] = median(counted.map((s) => s.memory.filter((p) => p.name === name).reduce((sum, p) => sum + p.pssKiB, 0)));
  }
  return { total, byName, note: alone.length > 0 ? `${alone.length} alone` : 'all beside other browsers' };
}

function report(results) {
  console.log(`\n${rounds} measured rounds after one warm-up; visible in ms from the program's start, median (min–max)\n`);
  console.log('| screen | kiosk | kiosk visible | Chromium visible | ratio of medians | ratio within a round, median | kiosk PSS | Chromium PSS | ratio |');
  console.log('|---|---|---|---|---|---|---|---|---|');
  const kiosks = Object.keys(programs).filter((name) => name !== 'chromium');
  for (const screen of screens) {
    const of = (program) => results.filter((r) => r.program === program && r.screen === screen);
    const visible = (program) => of(program).map((r) => r.visibleMs);
    const chromiumPss = pssSummary(of('chromium'));
    const pss = (p) => `${mib(p.total)} MiB (${p.note})`;
    for (const kiosk of kiosks) {
      const perRound = Array.from({ length: rounds }, (_, round) => {
        const pick = (program) => of(program).find((r) => r.round === round).visibleMs;
        return pick(kiosk) / pick('chromium');
      });
      const kioskPss = pssSummary(of(kiosk));
      const pssRatio = (kioskPss.total / chromiumPss.total).toFixed(2);
      console.log(
        `| ${screen} | ${kiosk} | ${range(visible(kiosk))} | ${range(visible('chromium'))} | ` +
          `${(median(visible(kiosk)) / median(visible('chromium'))).toFixed(2)} | ${median(perRound).toFixed(2)} | ` +
          `${pss(kioskPss)} | ${pss(chromiumPss)} | ${pssRatio} |`,
      );
    }
  }
  console.log('\nPSS by process name, MiB (medians):');
  for (const screen of screens) {
    for (const program of Object.keys(programs)) {
      const { byName } = pssSummary(results.filter((r) => r.program === program && r.screen === screen));
      console.log(`  ${screen}, ${program}: ${Object.entries(byName).map(([name, kib]) => `${name} ${mib(kib)}`).join(', ')}`);
    }
  }
}

// --- run ------------------------------------------------------------------------

if (!existsSync(releaseKiosk)) throw new Error(`${releaseKiosk} is missing: build a Release tree and set LEDRONA_RELEASE_DIR`);
const fbDir = await mkdtemp(join(existsSync('/dev/shm') ? '/dev/shm' : tmpdir(), 'ledrona-fb-'));
const { display, stop } = await startDisplay({
  serverArgs: ['-fbdir', fbDir],
  ...(kioskScreen && { windowManager: false, size: '1280x800x24' }),
});
const server = await serveDist(join(releaseDir, 'dist'));
const templates = { kiosk: {}, chromium: null };
let watch;
try {
  for (const screen of screens) templates.kiosk[screen] = await kioskTemplate(display, storedFor[screen]);
  templates.chromium = await chromiumTemplate(server.url, storedFor.cockpit);
  watch = await ScreenWatch.start(join(fbDir, 'Xvfb_screen0'));
  if (framesDir) await mkdir(framesDir, { recursive: true });

  const results = [];
  for (let round = -1; round < rounds; round += 1) {
    // Alternate who starts first, so that neither always follows the other.
    const order = round % 2 === 0 ? Object.keys(programs) : Object.keys(programs).reverse();
    for (const screen of screens) {
      for (const program of order) {
        const framePath = framesDir && round === 0 ? join(framesDir, `${program}-${screen}.png`) : null;
        const outcome = await measure({ program, screen, watch, display, templates, baseUrl: server.url, framePath });
        if (round >= 0) results.push({ round, program, screen, ...outcome });
        process.stdout.write(`round ${round < 0 ? 'warm-up' : round + 1}: ${program} ${screen} ${outcome.visibleMs.toFixed(0)} ms\n`);
      }
    }
  }
  report(results);
} finally {
  await watch?.stop();
  await server.close();
  await stop();
  for (const dirs of Object.values(templates.kiosk)) await dirs.remove();
  if (templates.chromium) await rm(templates.chromium, { recursive: true, force: true });
  await rm(fbDir, { recursive: true, force: true });
}
