// What the benchmarks read about processes: start times, PSS, and other
// browsers running beside the one measured.
import { readFile, readdir } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';

const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// Wall-clock time of the instant the system booted, from /proc/uptime read
// now (10 ms resolution, as process start times are).
async function bootEpochMs() {
  const uptime = Number((await readFile('/proc/uptime', 'utf8')).split(' ')[0]);
  return Date.now() - uptime * 1000;
}

export async function processStartEpochMs(pid) {
  const text = await readFile(`/proc/${pid}/stat`, 'utf8');
  // Fields after the command name, which is in parentheses and may hold spaces.
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  const startTicks = Number(fields[19]);
  return (await bootEpochMs()) + (startTicks / ticksPerSecond) * 1000;
}

// A process that ended meanwhile counts for nothing.
export async function pssKiB(pid) {
  const text = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
  const match = text.match(/^Pss:\s+(\d+) kB/m);
  return match ? Number(match[1]) : 0;
}

/** `processes` ({ pid, name }) each with its PSS. */
export function withPss(processes) {
  return Promise.all(processes.map(async (p) => ({ ...p, pssKiB: await pssKiB(p.pid) })));
}

export const webKitNames = new Set(['ledrona-kiosk', 'WebKitWebProces', 'WebKitNetworkPr', 'WebKitGPUProces']);
export const chromiumNames = new Set(['chromium', 'chrome_crashpad']);

// Processes with one of `names` that are not in `own`, each with the time
// it started.
export async function browserProcessesOutside(names, own) {
  const pids = (await readdir('/proc')).filter((name) => /^\d+$/.test(name)).map(Number);
  const comms = await Promise.all(pids.map((pid) => readFile(`/proc/${pid}/comm`, 'utf8').catch(() => '')));
  const outside = pids
    .map((pid, i) => ({ pid, name: comms[i].trim() }))
    .filter((p) => names.has(p.name) && !own.has(p.pid));
  return Promise.all(outside.map(async (p) => ({ ...p, startedMs: await processStartEpochMs(p.pid).catch(() => 0) })));
}

// Other browser processes share library pages with the measured ones and so
// lower their proportional share: samples taken beside them are reported apart.
export async function foreignProcesses(names, own) {
  return (await browserProcessesOutside(names, own)).length;
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

export const mib = (kib) => (kib / 1024).toFixed(1);
