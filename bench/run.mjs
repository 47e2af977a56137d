// Start-up time, memory and size of the kiosk under Xvfb.
//
//   LEDRONA_BUILD_DIR=build-test LEDRONA_RELEASE_DIR=build node bench/run.mjs [runs]
//
// Starts are driven through WebKitWebDriver (so LEDRONA_BUILD_DIR must be a
// -DLEDRONA_TEST_BUILD=ON tree); the test build opens its window exactly as a
// release build does and only then hands it to the driver. The executable's
// size is taken from LEDRONA_RELEASE_DIR (a Release tree) when it exists.
import { mkdtemp, rm, stat } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { tmpdir } from 'node:os';

import { Kiosk, kioskBinary, makeKioskDirs, repoRoot, startDisplay } from '../e2e/window/harness.mjs';
import { foreignProcesses, median, mib, processStartEpochMs, webKitNames, withPss } from './processes.mjs';

const runs = Number(process.argv[2] ?? 10);
const settleMs = 3000;

async function measureOnce(display, dirs) {
  const kiosk = await Kiosk.start({ display, ...dirs });
  try {
    const [main] = await kiosk.processes();
    const started = await processStartEpochMs(main.pid);
    // The document-start script is the page's first: it runs when the parser
    // starts (domLoading). The application has mounted once #root has content.
    await kiosk.waitForElement('#root > *', { timeout: 30000 });
    const page = await kiosk.execute(`
      const paint = performance.getEntriesByName('first-contentful-paint')[0];
      return { origin: performance.timeOrigin, firstScript: performance.timing.domLoading,
               loaded: performance.timing.loadEventEnd,
               firstPaint: paint ? performance.timeOrigin + paint.startTime : null };`);
    await new Promise((done) => setTimeout(done, settleMs));
    const processes = await kiosk.processes();
    const memory = await withPss(processes);
    const foreign = await foreignProcesses(webKitNames, new Set(processes.map((p) => p.pid)));
    return {
      toNavigationMs: page.origin - started,
      toFirstScriptMs: page.firstScript - started,
      toLoadMs: page.loaded - started,
      toFirstPaintMs: page.firstPaint === null ? null : page.firstPaint - started,
      memory,
      foreign,
    };
  } finally {
    await kiosk.quit();
  }
}

async function executableSizes() {
  const releaseDir = resolve(repoRoot, process.env.LEDRONA_RELEASE_DIR ?? 'build');
  const release = join(releaseDir, 'ledrona-kiosk');
  const binary = existsSync(release) ? release : kioskBinary();
  const size = (await stat(binary)).size;
  const copy = join(await mkdtemp(join(tmpdir(), 'ledrona-bench-')), 'ledrona-kiosk');
  execFileSync('strip', ['-o', copy, binary]);
  const strippedBytes = (await stat(copy)).size;
  await rm(dirname(copy), { recursive: true });
  return { binary, bytes: size, strippedBytes };
}

const { display, stop } = await startDisplay();
const dirs = await makeKioskDirs();
try {
  // One start to create the data directory and warm the page cache; the
  // measured starts are restarts of an installed kiosk.
  await measureOnce(display, dirs);
  const samples = [];
  for (let i = 0; i < runs; i += 1) samples.push(await measureOnce(display, dirs));

  const column = (key) => samples.map((s) => s[key]).filter((v) => v !== null);
  console.log(`runs: ${runs} (after one warm-up start), Xvfb ${display}`);
  for (const [label, key] of [
    ['process start -> navigation start', 'toNavigationMs'],
    ['process start -> first script (domLoading)', 'toFirstScriptMs'],
    ['process start -> first contentful paint', 'toFirstPaintMs'],
    ['process start -> load event end', 'toLoadMs'],
  ]) {
    const values = column(key);
    if (values.length === 0) continue;
    console.log(`${label}: median ${median(values).toFixed(0)} ms, min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)}`);
  }
  const alone = samples.filter((s) => s.foreign === 0);
  console.log(`PSS of the process tree ${settleMs / 1000} s after the application mounted ` +
    `(${alone.length} of ${runs} samples with no other WebKit process running):`);
  if (alone.length > 0) {
    const totals = alone.map((s) => s.memory.reduce((sum, p) => sum + p.pssKiB, 0));
    console.log(`  total: median ${mib(median(totals))} MiB, min ${mib(Math.min(...totals))}, max ${mib(Math.max(...totals))}`);
    for (const name of [...new Set(alone[0].memory.map((p) => p.name))]) {
      const values = alone.map((s) => s.memory.filter((p) => p.name === name).reduce((sum, p) => sum + p.pssKiB, 0));
      console.log(`  ${name}: median ${mib(median(values))} MiB`);
    }
  }
  const size = await executableSizes();
  console.log(`executable ${size.binary}: ${(size.bytes / 1e6).toFixed(2)} MB, stripped ${(size.strippedBytes / 1e6).toFixed(2)} MB`);
} finally {
  await stop();
  await dirs.remove();
}
