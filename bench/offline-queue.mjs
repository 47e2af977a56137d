// The offline queue in the real kiosk window: the time to store one write
// through the host's SQL service, and the time to replay 1,000 queued writes
// against the HTTPS stand-in beside 1,000 bare sequential posts of the same
// body through the same API client and host HTTP service.
//
//   LEDRONA_BUILD_DIR=build-test node bench/offline-queue.mjs [enqueues] [writes] [rounds]
//
// LEDRONA_BUILD_DIR must be a -DLEDRONA_TEST_BUILD=ON tree: the window is
// driven through WebKitWebDriver, and its HTTP service reaches localhost and
// trusts the tree's test CA, which the stand-in serves. The kiosk stays
// unconfigured (its own queue never replays); the queue and the client under
// test are the kiosk's own modules, bundled from bench/offline-queue-entry.ts
// and evaluated in the page.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { pageBundle } from '../e2e/page-bundle.mjs';
import { startStandIn } from '../e2e/stand-in.mjs';
import { Kiosk, buildDir, makeKioskDirs, startDisplay } from '../e2e/window/harness.mjs';
import { summary } from './stats.mjs';

const enqueues = Number(process.argv[2] ?? 500);
const writes = Number(process.argv[3] ?? 1000);
const rounds = Number(process.argv[4] ?? 2);
const warmUp = 20;
const TOKEN = 'bench-token';
const ENTRY = join(dirname(fileURLToPath(import.meta.url)), 'offline-queue-entry.ts');


const ms = (value) => `${value.toFixed(1)} ms`;

/** Runs `name` of the page's bench object with `args`. */
const inPage = (kiosk, name, ...args) => kiosk.evaluate(`return window.queueBench[args[0]](...args.slice(1));`, name, ...args);

// Every write of a phase reached the stand-in exactly once (none lost, none twice).
async function checkLedger(kiosk, origin, expected, phase) {
  const { ledger } = await inPage(kiosk, 'standIn', 'GET', origin, '/__stand-in/faults');
  const keys = new Set(ledger.map((entry) => entry.key));
  if (ledger.length !== expected || keys.size !== expected) {
    throw new Error(`${phase}: the stand-in applied ${ledger.length} writes under ${keys.size} keys, expected ${expected}`);
  }
}

// One phase on a fresh data set, so that neither kind runs on a bigger one.
async function timePhase(kiosk, origin, name) {
  await inPage(kiosk, 'standIn', 'POST', origin, '/__stand-in/reset');
  const elapsed = await inPage(kiosk, name, writes);
  await checkLedger(kiosk, origin, writes, name);
  return elapsed;
}

const display = await startDisplay();
const dirs = await makeKioskDirs();
const standIn = await startStandIn({ token: TOKEN, tlsDir: join(buildDir(), 'test-ca') });
let kiosk;
try {
  kiosk = await Kiosk.start({ display: display.display, ...dirs });
  await kiosk.waitForElement('#root > *', { timeout: 30000 });
  await kiosk.execute(await pageBundle(ENTRY));
  const origin = `https://localhost:${standIn.port}`;
  await inPage(kiosk, 'useService', `${origin}/api/v1`, TOKEN);

  const stored = summary(await inPage(kiosk, 'timeEnqueues', enqueues, warmUp));
  console.log(
    `enqueue (host SQL service, WAL + synchronous=FULL, data directory ${dirs.root}): ${enqueues} calls after ${warmUp} warm-up, ` +
      `median ${ms(stored.median)}, p95 ${ms(stored.p95)} (min ${ms(stored.min)}, max ${ms(stored.max)})`,
  );

  // Alternating order, so that a drift of the machine's load weighs on both kinds alike.
  const bare = [];
  const replay = [];
  for (let round = 0; round < rounds; round += 1) {
    const order = round % 2 === 0 ? ['bare', 'replay'] : ['replay', 'bare'];
    for (const kind of order) {
      if (kind === 'bare') bare.push(await timePhase(kiosk, origin, 'timeBareRequests'));
      else replay.push(await timePhase(kiosk, origin, 'timeReplay'));
    }
    console.log(`round ${round + 1}: ${writes} bare posts ${ms(bare.at(-1))}, replay of ${writes} queued writes ${ms(replay.at(-1))}`);
  }
  const total = (list) => list.reduce((a, b) => a + b, 0);
  const bareMs = total(bare);
  const replayMs = total(replay);
  console.log(
    `over ${rounds} round(s): bare ${ms(bareMs / (rounds * writes))} per write, replay ${ms(replayMs / (rounds * writes))} per write, ` +
      `replay / bare = ${(replayMs / bareMs).toFixed(2)}`,
  );
} catch (error) {
  console.error(kiosk ? `${error.message}\n--- kiosk output ---\n${kiosk.log()}` : error.message);
  process.exitCode = 1;
} finally {
  await kiosk?.quit();
  await standIn.stop();
  await display.stop();
  await dirs.remove();
}
