// A fleet of kiosks coming back from one outage: N kiosks, each the kiosk's
// own offline queue and replay pacing on a SQLite file of its own (one worker
// thread each, bench/fleet-replay-kiosk.ts), holding M queued checkouts, are
// told at the same moment that their probe found the service back, and
// replay. The HTTPS stand-in answers 429 with Retry-After above R requests a
// second; its seconds count from the first request it sees, since 50 threads
// on a small machine take a moment to wake. Reported, with the start spread
// and without: the service's peak requests a second after the first second,
// the 429s it answered, the time until every queue is empty, and the writes
// lost or applied twice.
//
//   node bench/fleet-replay.mjs [N] [M] [R]
//
// Goals: none lost or doubled; peak <= 1.5 R after the first second; all
// drained within 1.5 x N x M / R seconds.
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { Worker } from 'node:worker_threads';
import { build } from 'esbuild';

import { startStandIn } from '../e2e/stand-in.mjs';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const TOKEN = 'fleet-token';

/** The kiosk entry as one script, beside the repository's node_modules so that better-sqlite3 resolves. */
async function kioskScript() {
  const outfile = join(REPO, 'node_modules', '.cache', 'ledrona-fleet', 'kiosk.mjs');
  await mkdir(dirname(outfile), { recursive: true });
  await build({
    entryPoints: [join(REPO, 'bench', 'fleet-replay-kiosk.ts')],
    bundle: true,
    outfile,
    format: 'esm',
    platform: 'node',
    target: 'node20',
    external: ['better-sqlite3'],
    // axios's Node build requires Node's modules at run time.
    banner: { js: "import { createRequire } from 'node:module'; const require = createRequire(import.meta.url);" },
    logLevel: 'silent',
    define: { 'process.env.NODE_ENV': '"production"' },
  });
  return outfile;
}

/** One message of a worker, or its failure. */
function nextMessage(worker) {
  return new Promise((done, failed) => {
    const onError = (error) => failed(error);
    const onExit = (code) => failed(new Error(`a kiosk ended with ${code}`));
    worker.once('error', onError);
    worker.once('exit', onExit);
    worker.once('message', (message) => {
      worker.off('error', onError);
      worker.off('exit', onExit);
      done(message);
    });
  });
}

/**
 * Runs one fleet against `standIn` (with its control routes) and measures it.
 * `limitMs`: the fleet is given up on after that long.
 */
export async function runFleet({ standIn, kiosks, writes, rate, spread, limitMs }) {
  const script = await kioskScript();
  const dir = await mkdtemp(join(tmpdir(), 'ledrona-fleet-'));
  const workers = [];
  try {
    await standIn.control('POST', '/__stand-in/reset');
    const setups = Array.from({ length: kiosks }, (_, i) => ({
      dbFile: join(dir, `kiosk-${i}.db`),
      caFile: standIn.caFile,
      apiUrl: `${standIn.url}/api/v1`,
      token: TOKEN,
      writes,
      spread,
    }));
    const queued = [];
    for (const setup of setups) {
      const worker = new Worker(script, { workerData: setup });
      workers.push(worker);
      queued.push(nextMessage(worker));
    }
    const keys = (await Promise.all(queued)).flatMap((report) => report.keys);
    await standIn.control('POST', '/__stand-in/rate-limit', { perSecond: rate });

    const cameBack = Date.now();
    const drained = workers.map((worker) => nextMessage(worker));
    for (const worker of workers) worker.postMessage('back');
    let timer;
    const reports = await Promise.race([
      Promise.all(drained),
      new Promise((_, failed) => (timer = setTimeout(() => failed(new Error(`not drained within ${limitMs} ms`)), limitMs))),
    ]).finally(() => clearTimeout(timer));

    const state = await standIn.control('GET', '/__stand-in/faults');
    await standIn.control('DELETE', '/__stand-in/rate-limit');
    // Seconds as the service counts them, from the first request it saw.
    const firstArrival = Math.min(...state.arrivals);
    const perSecond = new Map();
    for (const at of state.arrivals) {
      const second = Math.floor((at - firstArrival) / 1000);
      perSecond.set(second, (perSecond.get(second) ?? 0) + 1);
    }
    const applied = new Map();
    for (const entry of state.ledger) applied.set(entry.key, (applied.get(entry.key) ?? 0) + 1);
    const left = reports.reduce((sum, report) => sum + report.left.failed + report.left.conflicts, 0);
    return {
      kiosks,
      writes,
      rate,
      spread,
      lost: keys.filter((key) => !applied.has(key)).length,
      doubled: [...applied.values()].filter((count) => count > 1).length,
      needsPerson: left,
      requests: state.arrivals.length,
      limited: state.limited,
      peakAfterFirstSecond: Math.max(0, ...[...perSecond].filter(([second]) => second >= 1).map(([, count]) => count)),
      firstSecond: perSecond.get(0) ?? 0,
      drainedSeconds: (Math.max(...reports.map((report) => report.drainedAt)) - firstArrival) / 1000,
      firstArrivalSeconds: (firstArrival - cameBack) / 1000,
    };
  } finally {
    await Promise.all(workers.map((worker) => worker.terminate()));
    await rm(dir, { recursive: true, force: true });
  }
}

/** The HTTPS stand-in with a test CA of its own, and a client of its control routes. */
export async function startFleetService() {
  const tlsDir = await mkdtemp(join(tmpdir(), 'ledrona-fleet-ca-'));
  const standIn = await startStandIn({ token: TOKEN, tlsDir });
  const caFile = join(tlsDir, 'ca.pem');
  const { Agent, request } = await import('node:https');
  const { readFile } = await import('node:fs/promises');
  const agent = new Agent({ ca: await readFile(caFile) });
  const control = (method, path, body) =>
    new Promise((done, failed) => {
      const req = request(`${standIn.url}${path}`, { method, agent, headers: { 'Content-Type': 'application/json' } }, (res) => {
        let text = '';
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => (res.statusCode >= 400 ? failed(new Error(`${method} ${path}: ${res.statusCode} ${text}`)) : done(text === '' ? null : JSON.parse(text))));
      });
      req.on('error', failed);
      req.end(body === undefined ? undefined : JSON.stringify(body));
    });
  return {
    url: standIn.url,
    caFile,
    control,
    async stop() {
      agent.destroy();
      await standIn.stop();
      await rm(tlsDir, { recursive: true, force: true });
    },
  };
}

export function describeRun(run) {
  const goalSeconds = (1.5 * run.kiosks * run.writes) / run.rate;
  return (
    `${run.spread ? 'with' : 'without'} the start spread: peak ${run.peakAfterFirstSecond} requests/s after the first second ` +
    `(goal <= ${1.5 * run.rate}; first second ${run.firstSecond}), ${run.limited} answered 429 of ${run.requests} requests, ` +
    `drained ${run.drainedSeconds.toFixed(1)} s after the first request (goal <= ${goalSeconds}; it came ${run.firstArrivalSeconds.toFixed(1)} s after the signal), lost ${run.lost}, doubled ${run.doubled}, needing a person ${run.needsPerson}`
  );
}

async function main() {
  const [kiosks, writes, rate] = [50, 20, 20].map((fallback, i) => Number(process.argv[2 + i] ?? fallback));
  const service = await startFleetService();
  try {
    console.log(`${kiosks} kiosks x ${writes} queued writes, service limited to ${rate} requests/s`);
    for (const spread of [true, false]) {
      const run = await runFleet({ standIn: service, kiosks, writes, rate, spread, limitMs: (10 * kiosks * writes * 1000) / rate });
      console.log(describeRun(run));
    }
  } finally {
    await service.stop();
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
}
