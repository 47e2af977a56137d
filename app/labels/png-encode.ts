// A PNG encoder for label bitmaps. The canvas's own encoder writes RGBA and
// tries every row filter; a label is grey on white, so it is written as 8-bit
// greyscale when every pixel is an opaque grey (RGB, or RGBA, otherwise),
// unfiltered, and deflated natively. Several times faster, and lossless.

export type Pixels = Pick<ImageData, 'width' | 'height' | 'data'>;

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const GREY = 0;
const RGB = 2;
const RGBA = 6;

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i += 1) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, body: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + body.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, body.length);
  for (let i = 0; i < 4; i += 1) out[4 + i] = type.charCodeAt(i);
  out.set(body, 8);
  view.setUint32(8 + body.length, crc32(out.subarray(4, 8 + body.length)));
  return out;
}

function colourType(data: Uint8ClampedArray): number {
  let grey = true;
  let opaque = true;
  for (let i = 0; i < data.length && (grey || opaque); i += 4) {
    if (data[i + 3] !== 255) opaque = false;
    if (data[i] !== data[i + 1] || data[i] !== data[i + 2]) grey = false;
  }
  if (!opaque) return RGBA;
  return grey ? GREY : RGB;
}

/** Rows prefixed by filter 0 (none), in the chosen colour type. */
function scanlines({ width, height, data }: Pixels, type: number): Uint8Array<ArrayBuffer> {
  const channels = type === GREY ? 1 : type === RGB ? 3 : 4;
  const stride = width * channels + 1;
  const raw = new Uint8Array(stride * height);
  for (let y = 0; y < height; y += 1) {
    let o = y * stride + 1;
    let p = y * width * 4;
    if (type === GREY) {
      for (let x = 0; x < width; x += 1, p += 4) raw[o++] = data[p];
    } else if (type === RGB) {
      for (let x = 0; x < width; x += 1, p += 4) {
        raw[o++] = data[p];
        raw[o++] = data[p + 1];
        raw[o++] = data[p + 2];
      }
    } else {
      raw.set(data.subarray(p, p + width * 4), o);
    }
  }
  return raw;
}

async function deflate(bytes: Uint8Array<ArrayBuffer>): Promise<Uint8Array> {
  const input = new ReadableStream<BufferSource>({
    start(controller) {
      controller.enqueue(bytes);
      controller.close();
    },
  });
  const reader = input.pipeThrough(new CompressionStream('deflate')).getReader();
  const parts: Uint8Array[] = [];
  for (let read = await reader.read(); !read.done; read = await reader.read()) parts.push(read.value);
  return concat(parts);
}

function concat(parts: readonly Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
  let offset = 0;
  for (const part of parts) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}

export async function encodePng(pixels: Pixels): Promise<Uint8Array> {
  const type = colourType(pixels.data);
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, pixels.width);
  view.setUint32(4, pixels.height);
  header[8] = 8; // bits per channel
  header[9] = type;
  return concat([
    Uint8Array.from(SIGNATURE),
    chunk('IHDR', header),
    chunk('IDAT', await deflate(scanlines(pixels, type))),
    chunk('IEND', new Uint8Array(0)),
  ]);
}

export function pngDataUrl(png: Uint8Array): string {
  let binary = '';
  const step = 0x8000;
  for (let i = 0; i < png.length; i += step) binary += String.fromCharCode(...png.subarray(i, i + step));
  return `data:image/png;base64,${btoa(binary)}`;
}
