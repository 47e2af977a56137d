// Watches what an Xvfb screen shows, through the frame buffer file that Xvfb
// keeps with -fbdir (XWD format). A worker thread reads it every few
// milliseconds and keeps each new frame with its time (epoch ms).
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { closeSync, fstatSync, openSync, readSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { deflateSync } from 'node:zlib';

export const now = () => performance.timeOrigin + performance.now();

// Pixels (32-bit words) in which two frames of the same size differ.
function differingPixels(a, b, from) {
  const wa = new Uint32Array(a.buffer, a.byteOffset + from, (a.length - from) >> 2);
  const wb = new Uint32Array(b.buffer, b.byteOffset + from, (b.length - from) >> 2);
  let count = 0;
  for (let i = 0; i < wa.length; i += 1) if (wa[i] !== wb[i]) count += 1;
  return count;
}

function watchInWorker({ file, intervalMs }) {
  const fd = openSync(file, 'r');
  const size = fstatSync(fd).size;
  let current = Buffer.alloc(size);
  let previous = Buffer.alloc(size);
  // The frames shown since the last mark, kept to compare with a later one.
  let kept = [];
  let stopped = false;
  parentPort.on('message', (message) => {
    if (message === 'stop') {
      stopped = true;
      closeSync(fd);
      parentPort.close();
    } else if (message === 'snapshot') {
      parentPort.postMessage({ snapshot: Buffer.from(previous) });
    } else if (message === 'mark') {
      kept = [];
    } else if (message === 'compare') {
      // The XWD header and colour map are the same in every frame.
      const from = previous.readUInt32BE(0) + previous.readUInt32BE(76) * 12;
      parentPort.postMessage({ compared: kept.map(({ time, frame }) => ({ time, pixels: differingPixels(frame, previous, from) })) });
    }
  });
  const poll = () => {
    if (stopped) return;
    const time = now();
    readSync(fd, current, 0, size, 0);
    if (!current.equals(previous)) {
      kept.push({ time, frame: Buffer.from(current) });
      [current, previous] = [previous, current];
    }
    setTimeout(poll, intervalMs);
  };
  poll();
}

if (!isMainThread) watchInWorker(workerData);

export class ScreenWatch {
  /** Starts watching `file` (Xvfb's -fbdir screen file). */
  static async start(file, { intervalMs = 8 } = {}) {
    const worker = new Worker(new URL(import.meta.url), { workerData: { file, intervalMs } });
    const watch = new ScreenWatch(worker);
    await new Promise((done, failed) => {
      worker.once('online', done);
      worker.once('error', failed);
    });
    return watch;
  }

  constructor(worker) {
    this.worker = worker;
    this.reply = null;
    worker.on('message', (message) => this.record(message));
  }

  record(message) {
    if (message.snapshot) {
      const { buffer, byteOffset, byteLength } = message.snapshot;
      this.reply?.(Buffer.from(buffer, byteOffset, byteLength));
    } else if (message.compared) {
      this.reply?.(message.compared);
    }
  }

  ask(question) {
    return new Promise((done) => {
      this.reply = done;
      this.worker.postMessage(question);
    });
  }

  /** From now on the worker keeps every frame shown, until the next mark. */
  mark() {
    this.worker.postMessage('mark');
  }

  /**
   * The settled screen of a start at `since` (marked then), or null while it
   * may still change: at least `minMs` after the start, and every frame of
   * the last `quietMs` within `tolerance` pixels of the current one (a
   * blinking caret, a fading scroll bar, the pointer's shape). Visible is the
   * first moment from which every frame stays within that tolerance.
   */
  async settled(since, { minMs, quietMs, tolerance }) {
    const at = now();
    if (at - since < minMs) return null;
    const frames = await this.ask('compare');
    const far = frames.filter((f) => f.pixels > tolerance);
    const lastFar = far.length ? far[far.length - 1].time : since;
    if (at - lastFar < quietMs) return null;
    const first = frames.find((f) => f.time > lastFar || (far.length === 0 && f.time >= since));
    // Nothing shown since the start.
    if (!first) return null;
    return { visibleAt: first.time };
  }

  snapshot() {
    return this.ask('snapshot');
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
