// Watches what an Xvfb screen shows, through the frame buffer file that Xvfb
// keeps with -fbdir (XWD format). A worker thread reads it every few
// milliseconds and reports each change as { time, hash }, time in epoch ms.
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { closeSync, fstatSync, openSync, readSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { createHash } from 'node:crypto';
import { deflateSync } from 'node:zlib';

export const now = () => performance.timeOrigin + performance.now();

function watchInWorker({ file, intervalMs }) {
  const fd = openSync(file, 'r');
  const size = fstatSync(fd).size;
  let current = Buffer.alloc(size);
  let previous = Buffer.alloc(size);
  let stopped = false;
  parentPort.on('message', (message) => {
    if (message === 'stop') {
      stopped = true;
      closeSync(fd);
      parentPort.close();
    } else if (message === 'snapshot') {
      parentPort.postMessage({ snapshot: Buffer.from(previous) });
    }
  });
  const poll = () => {
    if (stopped) return;
    const time = now();
    readSync(fd, current, 0, size, 0);
    if (!current.equals(previous)) {
      parentPort.postMessage({ time, hash: createHash('sha1').update(current).digest('hex') });
      [current, previous] = [previous, current];
    }
    setTimeout(poll, intervalMs);
  };
  poll();
}

if (!isMainThread) watchInWorker(workerData);

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export class ScreenWatch {
  /** Starts watching `file` (Xvfb's -fbdir screen file). */
  static async start(file, { intervalMs = 8 } = {}) {
    const worker = new Worker(new URL(import.meta.url), { workerData: { file, intervalMs } });
    const watch = new ScreenWatch(worker);
    // The first read reports the screen as it is.
    await new Promise((done, failed) => {
      worker.once('message', () => done());
      worker.once('error', failed);
    });
    return watch;
  }

  constructor(worker) {
    this.worker = worker;
    this.changes = [];
    this.waitingSnapshot = null;
    worker.on('message', (message) => this.record(message));
  }

  record(message) {
    if (message.snapshot) {
      this.waitingSnapshot?.(message.snapshot);
      this.waitingSnapshot = null;
    } else {
      this.changes.push(message);
    }
  }

  /** The frame shown at `time`: the hash of the last change up to then. */
  hashAt(time) {
    let hash = null;
    for (const change of this.changes) {
      if (change.time > time) break;
      hash = change.hash;
    }
    return hash;
  }

  /**
   * Waits until the screen has settled after `since`: no frame unseen since
   * then for `quietMs`. A frame that comes back (a blinking caret) is not new.
   * Resolves to { visibleAt, settledAt, hashes }: the frames of the settled
   * screen and the first moment one of them was shown.
   */
  async settle(since, { quietMs = 1500, timeoutMs = 30000 } = {}) {
    const before = this.hashAt(since);
    for (;;) {
      const outcome = this.settledSince(since, before, quietMs);
      if (outcome) return outcome;
      if (now() - since > timeoutMs) throw new Error(`the screen did not settle within ${timeoutMs} ms`);
      await sleep(50);
    }
  }

  settledSince(since, before, quietMs) {
    const firstSeen = new Map();
    let lastNew = null;
    for (const change of this.changes) {
      if (change.time < since || firstSeen.has(change.hash)) continue;
      firstSeen.set(change.hash, change.time);
      lastNew = change;
    }
    if (!lastNew || now() - lastNew.time < quietMs) return null;
    const hashes = new Set(this.changes.filter((c) => c.time >= lastNew.time).map((c) => c.hash));
    // Still the screen from before the start: nothing has shown yet.
    if (hashes.has(before)) return null;
    const visibleAt = Math.min(...[...hashes].map((hash) => firstSeen.get(hash)));
    return { visibleAt, settledAt: lastNew.time, hashes, unseen: (after) => this.newSince(firstSeen, after) };
  }

  /** Frames first shown after `after` that were not among `firstSeen`. */
  newSince(firstSeen, after) {
    return this.changes.filter((c) => c.time > after && !firstSeen.has(c.hash)).length;
  }

  snapshot() {
    return new Promise((done) => {
      this.waitingSnapshot = done;
      this.worker.postMessage('snapshot');
    });
  }

  async stop() {
    this.worker.postMessage('stop');
    await new Promise((done) => this.worker.once('exit', done));
  }
}

// --- a frame as PNG, to look at what was measured ----------------------------

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** Writes an XWD frame of 32-bit LSB-first pixels (what Xvfb keeps at depth 24) as an RGB PNG. */
export async function writeFrameAsPng(xwd, path) {
  const headerSize = xwd.readUInt32BE(0);
  const width = xwd.readUInt32BE(16);
  const height = xwd.readUInt32BE(20);
  const bytesPerLine = xwd.readUInt32BE(48);
  const colours = xwd.readUInt32BE(76);
  const pixels = headerSize + colours * 12;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y += 1) {
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; x += 1) {
      const at = pixels + y * bytesPerLine + x * 4;
      raw[row + 1 + x * 3] = xwd[at + 2];
      raw[row + 2 + x * 3] = xwd[at + 1];
      raw[row + 3 + x * 3] = xwd[at];
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', deflateSync(raw)),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
  await writeFile(path, png);
}
