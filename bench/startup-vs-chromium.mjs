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
// round as a PNG, to check that both show the same screen.
import { cp, mkdir, mkdtemp, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

import { configEntry } from '../e2e/browser/harness.mjs';
import { serveDist } from '../e2e/browser/static-server.mjs';
import { Kiosk, launch, makeKioskDirs, processTree, repoRoot, startDisplay, waitFor } from '../e2e/window/harness.mjs';
import { chromiumNames, foreignProcesses, median, mib, webKitNames, withPss } from './processes.mjs';
import { ScreenWatch, now, writeFrameAsPng } from './screen-watch.mjs';

const rounds = Number(process.argv[2] ?? 10);
const releaseDir = resolve(repoRoot, process.env.LEDRONA_RELEASE_DIR ?? 'build-rel');
const releaseKiosk = join(releaseDir, 'ledrona-kiosk');
const framesDir = process.env.LEDRONA_BENCH_FRAMES;
const pssDelayMs = 3000;
const screens = ['setup', 'cockpit'];
const storedFor = { setup: {}, cockpit: configEntry() };

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Chromium refuses to run as root inside its sandbox.
const chromiumArgs = (url, profile) => [
  `--app=${url}`,
  `--user-data-dir=${profile}`,
  '--window-position=0,0',
  '--window-size=1280,800',
  '--no-first-run',
  '--no-default-browser-check',
  '--password-store=basic',
  // A page in French offered for translation would add a bubble late.
  '--disable-features=Translate',
  ...(process.getuid() === 0 ? ['--no-sandbox'] : []),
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
  const kept = await kiosk.execute('return localStorage.getItem(arguments[0])', configKey);
  const expected = entries[configKey] ? JSON.stringify(entries[configKey]) : null;
  if (kept !== expected) throw new Error(`the kiosk kept ${kept} as its configuration, not ${expected}`);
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

const programs = {
  kiosk: {
    foreignNames: webKitNames,
    async prepare(screen, templates) {
      const home = await freshKioskHome(templates.kiosk[screen]);
      return { command: releaseKiosk, args: [], env: home.env, debianPackage: 'the kiosk build', remove: home.remove };
    },
  },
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

async function measure({ program, screen, watch, display, templates, baseUrl, framePath }) {
  const run = await programs[program].prepare(screen, templates, baseUrl);
  const started = now();
  const child = await launch(run.command, run.args, {
    env: { PATH: process.env.PATH, HOME: process.env.HOME, DISPLAY: display, NO_AT_BRIDGE: '1', ...run.env },
    stdio: 'ignore',
    detached: true,
  }, run.debianPackage);
  try {
    const settled = await watch.settle(started);
    await sleep(Math.max(0, settled.visibleAt + pssDelayMs - now()));
    const tree = await processTree(child.pid);
    const memory = await withPss(tree);
    const foreign = await foreignProcesses(programs[program].foreignNames, new Set(tree.map((p) => p.pid)));
    // A frame never seen before, after the settled one, means it settled too early.
    const late = settled.unseen(settled.settledAt);
    if (framePath) await writeFrameAsPng(await watch.snapshot(), framePath);
    return { visibleMs: settled.visibleAt - started, memory, foreign, late };
  } finally {
    await endTree(child);
    await run.remove();
  }
}

// --- report -------------------------------------------------------------------

const range = (values) => `${median(values).toFixed(0)} (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`;

function pssSummary(samples) {
  const alone = samples.filter((s) => s.foreign === 0);
  if (alone.length === 0) return { total: null, alone: 0, byName: {} };
  const total = median(alone.map((s) => s.memory.reduce((sum, p) => sum + p.pssKiB, 0)));
  const byName = {};
  for (const name of new Set(alone.flatMap((s) => s.memory.map((p) => p.name)))) {
    byName[name] = median(alone.map((s) => s.memory.filter((p) => p.name === name).reduce((sum, p) => sum + p.pssKiB, 0)));
  }
  return { total, alone: alone.length, byName };
}

function report(results) {
  console.log(`\n${rounds} measured rounds after one warm-up; visible in ms from the program's start, median (min–max)\n`);
  console.log('| screen | kiosk visible | Chromium visible | ratio of medians | ratio within a round, median | kiosk PSS | Chromium PSS | ratio |');
  console.log('|---|---|---|---|---|---|---|---|');
  for (const screen of screens) {
    const of = (program) => results.filter((r) => r.program === program && r.screen === screen);
    const visible = (program) => of(program).map((r) => r.visibleMs);
    const perRound = Array.from({ length: rounds }, (_, round) => {
      const pick = (program) => of(program).find((r) => r.round === round).visibleMs;
      return pick('kiosk') / pick('chromium');
    });
    const kioskPss = pssSummary(of('kiosk'));
    const chromiumPss = pssSummary(of('chromium'));
    const pss = (p) => (p.total === null ? 'n/a' : `${mib(p.total)} MiB (${p.alone} alone)`);
    const pssRatio = kioskPss.total && chromiumPss.total ? (kioskPss.total / chromiumPss.total).toFixed(2) : 'n/a';
    console.log(
      `| ${screen} | ${range(visible('kiosk'))} | ${range(visible('chromium'))} | ` +
        `${(median(visible('kiosk')) / median(visible('chromium'))).toFixed(2)} | ${median(perRound).toFixed(2)} | ` +
        `${pss(kioskPss)} | ${pss(chromiumPss)} | ${pssRatio} |`,
    );
    for (const [program, summary] of [['kiosk', kioskPss], ['Chromium', chromiumPss]]) {
      const parts = Object.entries(summary.byName).map(([name, kib]) => `${name} ${mib(kib)}`);
      console.log(`  ${screen}, ${program} PSS by process name (MiB): ${parts.join(', ')}`);
    }
  }
  const late = results.filter((r) => r.late > 0).length;
  if (late > 0) console.log(`\n${late} starts showed a new frame after they had settled: their "visible" is too early.`);
}

// --- run ------------------------------------------------------------------------

if (!existsSync(releaseKiosk)) throw new Error(`${releaseKiosk} is missing: build a Release tree and set LEDRONA_RELEASE_DIR`);
const fbDir = await mkdtemp(join(existsSync('/dev/shm') ? '/dev/shm' : tmpdir(), 'ledrona-fb-'));
const { display, stop } = await startDisplay({ serverArgs: ['-fbdir', fbDir] });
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
    const order = round % 2 === 0 ? ['kiosk', 'chromium'] : ['chromium', 'kiosk'];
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
