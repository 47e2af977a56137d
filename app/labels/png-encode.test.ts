import { crc32, inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { encodePng, pngDataUrl, type Pixels } from './png-encode';

function pixels(width: number, height: number, colour: (x: number, y: number) => [number, number, number, number]): Pixels {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) for (let x = 0; x < width; x += 1) data.set(colour(x, y), (y * width + x) * 4);
  return { width, height, data } as Pixels;
}

type Chunk = { type: string; body: Buffer };

function chunks(png: Uint8Array): Chunk[] {
  const bytes = Buffer.from(png);
  expect([...bytes.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const out: Chunk[] = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    expect(bytes.readUInt32BE(at + 8 + length), `CRC of ${type}`).toBe(crc32(bytes.subarray(at + 4, at + 8 + length)));
    out.push({ type, body });
    at += 12 + length;
  }
  return out;
}

/** Decodes what this encoder writes (filter 0 rows) back to RGBA. */
function decode(png: Uint8Array): Pixels & { colourType: number } {
  const parts = chunks(png);
  expect(parts.map((c) => c.type)).toEqual(['IHDR', 'IDAT', 'IEND']);
  const header = parts[0].body;
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  expect([header[8], header[10], header[11], header[12]]).toEqual([8, 0, 0, 0]);
  const colourType = header[9];
  const channels = { 0: 1, 2: 3, 6: 4 }[colourType] ?? 0;
  const raw = inflateSync(parts[1].body);
  expect(raw.length).toBe(height * (width * channels + 1));
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    const row = y * (width * channels + 1);
    expect(raw[row]).toBe(0);
    for (let x = 0; x < width; x += 1) {
      const p = row + 1 + x * channels;
      const rgba = channels === 1 ? [raw[p], raw[p], raw[p], 255] : channels === 3 ? [raw[p], raw[p + 1], raw[p + 2], 255] : [...raw.subarray(p, p + 4)];
      data.set(rgba, (y * width + x) * 4);
    }
  }
  return { width, height, data, colourType };
}

describe('encodePng', () => {
  it.each([
    ['opaque greys', 0, (x: number, y: number): [number, number, number, number] => [(x * 37 + y) % 256, (x * 37 + y) % 256, (x * 37 + y) % 256, 255]],
    ['an opaque colour', 2, (x: number): [number, number, number, number] => (x === 3 ? [255, 0, 0, 255] : [255, 255, 255, 255])],
    ['colour, then a transparent pixel', 6, (x: number, y: number): [number, number, number, number] => (y === 0 ? [0, 90, 0, 255] : x === 6 && y === 4 ? [0, 0, 0, 0] : [0, 0, 0, 255])],
    ['a transparent pixel', 6, (x: number, y: number): [number, number, number, number] => (x === 0 && y === 2 ? [0, 0, 0, 0] : [136, 136, 136, 255])],
  ])('writes %s losslessly as colour type %d', async (_case, colourType, colour) => {
    const image = pixels(7, 5, colour);
    const decoded = decode(await encodePng(image));
    expect(decoded.colourType).toBe(colourType);
    expect([decoded.width, decoded.height]).toEqual([7, 5]);
    expect(decoded.data).toEqual(image.data);
  });

  it('makes a PNG data URL', async () => {
    const png = await encodePng(pixels(2, 2, () => [255, 255, 255, 255]));
    const url = pngDataUrl(png);
    expect(url.startsWith('data:image/png;base64,')).toBe(true);
    expect(Buffer.from(url.slice('data:image/png;base64,'.length), 'base64')).toEqual(Buffer.from(png));
  });
});
