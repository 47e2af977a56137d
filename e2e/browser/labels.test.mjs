// Labels in Chromium: the 300 dpi bitmap against its geometry to the pixel,
// the QR code read back by a real decoder, and the print dialog's
// plain-browser path.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';
import { configEntry, screenshot, startEnvironment, withStoredState } from './harness.mjs';
import { labelToolsScript } from './label-tools.mjs';

const run = promisify(execFile);

let env;
let page;
let scratch;

before(async () => {
  env = await startEnvironment();
  scratch = await mkdtemp(join(tmpdir(), 'ledrona-labels-'));
  ({ page } = await env.newKiosk());
  await withStoredState(page, env.baseUrl, configEntry(), '/holders');
  await page.locator('#root > *').first().waitFor();
  await page.evaluate(await labelToolsScript());
});

after(async () => {
  await env?.close();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

const SANS = '"Helvetica Neue", Arial, Helvetica, sans-serif';
const MONO = "'Courier New', Courier, monospace";

// Each case: the label to render and, written out from its geometry, where
// every part must land (pixels at 300 dpi).
const geometryCases = [
  {
    title: '90 x 29 mm with a code (the worked example)',
    content: { name: 'Perceuse Bosch', code: 'PER-001', widthMm: 90, heightMm: 29, labelType: 'item' },
    canvas: [1063, 343],
    qr: [30, 23, 298],
    separator: [352, 12, 7, 319],
    texts: [
      { text: '📦 ARTICLE', x: 383, y: 88, font: `21px ${SANS}`, colour: '#888888' },
      { text: 'Perceuse Bosch', x: 383, y: 116, font: `bold 79px ${SANS}`, colour: '#000000' },
      { text: 'PER-001', x: 383, y: 202, font: `bold 54px ${MONO}`, colour: '#222222' },
      { text: 'LEDRONA', x: 1033, y: 296, font: `29px ${SANS}`, colour: '#999999', right: true },
    ],
  },
  {
    title: '90 x 29 mm whose code is its UUID: no code line, the block centred again',
    content: { name: 'Scie', code: '3F2B8C1E-9A4D-4E6F-8B7A-1C2D3E4F5A6B', widthMm: 90, heightMm: 29, labelType: 'variant' },
    canvas: [1063, 343],
    qr: [30, 23, 298],
    separator: [352, 12, 7, 319],
    texts: [
      { text: '📦 VARIANTE', x: 383, y: 118, font: `21px ${SANS}`, colour: '#888888' },
      { text: 'Scie', x: 383, y: 146, font: `bold 79px ${SANS}`, colour: '#000000' },
      { text: 'LEDRONA', x: 1033, y: 296, font: `29px ${SANS}`, colour: '#999999', right: true },
    ],
  },
  {
    title: '50 x 50 mm portrait for a renter',
    content: { name: 'Alice', code: 'BEN-12', widthMm: 50, heightMm: 50, labelType: 'renter' },
    canvas: [591, 591],
    qr: [163, 24, 266],
    separator: null,
    texts: [
      { text: 'Alice', x: 24, y: 302, font: `bold 83px ${SANS}`, colour: '#000000' },
      { text: 'BEN-12', x: 24, y: 397, font: `bold 58px ${MONO}`, colour: '#222222' },
      { text: '👤 LEDRONA', x: 567, y: 538, font: `29px ${SANS}`, colour: '#999999', right: true },
    ],
  },
];

// Renders the label with the kiosk's code and draws the expected label from
// the figures alone; returns the size and the pixels that differ.
function compareWithFigures(expected) {
  const load = (src) =>
    new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => resolve(image);
      image.onerror = reject;
      image.src = src;
    });
  const pixels = (image, width, height) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(image, 0, 0);
    return ctx.getImageData(0, 0, width, height).data;
  };
  return (async () => {
    const qrDataUrl = await window.labelTools.makeQrDataUrl('LDR:1:i:3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b');
    const rendered = await load(await window.labelTools.renderLabelImage({ qrDataUrl, ...expected.content }));
    const [width, height] = expected.canvas;

    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, width, height);
    ctx.imageSmoothingEnabled = false;
    const [qx, qy, qs] = expected.qr;
    ctx.drawImage(await load(qrDataUrl), qx, qy, qs, qs);
    if (expected.separator) {
      ctx.fillStyle = '#999999';
      ctx.fillRect(...expected.separator);
    }
    ctx.textBaseline = 'top';
    for (const line of expected.texts) {
      ctx.font = line.font;
      ctx.fillStyle = line.colour;
      ctx.textAlign = line.right ? 'right' : 'left';
      ctx.fillText(line.text, line.x, line.y);
    }

    const got = pixels(rendered, width, height);
    const want = ctx.getImageData(0, 0, width, height).data;
    let differing = 0;
    let first = null;
    for (let i = 0; i < want.length; i += 4) {
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2] || got[i + 3] !== want[i + 3]) {
        differing += 1;
        first ??= { x: (i / 4) % width, y: Math.floor(i / 4 / width) };
      }
    }
    return { size: [rendered.naturalWidth, rendered.naturalHeight], differing, first };
  })();
}

async function saveDataUrl(dataUrl, name) {
  const path = join(scratch, name);
  await writeFile(path, Buffer.from(dataUrl.replace(/^data:image\/png;base64,/, ''), 'base64'));
  return path;
}

describe('label bitmap in Chromium', () => {
  for (const expected of geometryCases) {
    it(`lays out ${expected.title} to the pixel`, async () => {
      const outcome = await page.evaluate(compareWithFigures, expected);
      assert.deepEqual(outcome.size, expected.canvas);
      assert.equal(outcome.differing, 0, `first differing pixel at ${JSON.stringify(outcome.first)}`);
    });
  }

  it('ends a name too long for the column with an ellipsis inside the column', async () => {
    const band = await page.evaluate(async () => {
      const qrDataUrl = await window.labelTools.makeQrDataUrl('LDR:1:i:x');
      const url = await window.labelTools.renderLabelImage({
        qrDataUrl,
        name: 'Perceuse à percussion sans fil avec deux batteries et sa mallette',
        code: 'PER-001',
        widthMm: 90,
        heightMm: 29,
      });
      const image = new Image();
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(image, 0, 0);
      // The name's row band, right of the separator: where do its dark pixels reach?
      const data = ctx.getImageData(383, 116, 1063 - 383, 79).data;
      let right = -1;
      for (let i = 0; i < data.length; i += 4) if (data[i] < 128) right = Math.max(right, (i / 4) % (1063 - 383));
      return { right: 383 + right };
    });
    assert.ok(band.right <= 1032, `the name reaches x ${band.right}, past the column's end 1032`);
    assert.ok(band.right > 1032 - 80, `the shortened name stops at x ${band.right}, far short of the column's end`);
  });
});

describe('QR code read back', () => {
  const cases = [
    { title: 'an item on the 90 x 29 mm label', letter: 'i', type: 'item', uuid: '9b1deb4d-3b7d-4bad-9bdd-2b0d7b3dcb6d', size: [90, 29] },
    { title: 'a renter on a 50 x 50 mm label, UUID in capitals', letter: 'c', type: 'renter', uuid: 'C56A4180-65AA-42EC-A945-5FD21DEC0538', size: [50, 50] },
  ];
  for (const { title, letter, type, uuid, size } of cases) {
    it(`decodes ${title} to its payload, which the scanner path keeps`, async () => {
      const payload = `LDR:1:${letter}:${uuid}`;
      const png = await page.evaluate(
        async ({ payload, type, size }) =>
          window.labelTools.renderLabelImage({
            qrDataUrl: await window.labelTools.makeQrDataUrl(payload),
            name: 'Étiquette',
            code: 'CODE-1',
            widthMm: size[0],
            heightMm: size[1],
            labelType: type,
          }),
        { payload, type, size },
      );
      const file = await saveDataUrl(png, `${letter}.png`);
      const { stdout } = await run('zbarimg', ['--raw', '-q', file]);
      assert.equal(stdout, `${payload}\n`);
      const normalized = await page.evaluate((text) => window.labelTools.normalizeScanCode(text), stdout);
      assert.equal(normalized, `LDR:1:${letter}:${uuid.toLowerCase()}`);
    });
  }
});

describe('print dialog in a plain browser', () => {
  it('previews on white paper in the dark theme and prints 3 copies as one document of 3 label pages', async () => {
    const kiosk = await env.newKiosk();
    const tab = kiosk.page;
    await withStoredState(tab, env.baseUrl, configEntry(), '/holders');
    await tab.locator('#root > *').first().waitFor();
    await tab.evaluate(await labelToolsScript());
    await tab.evaluate(() => {
      document.documentElement.classList.add('dark');
      // What the page shows when the browser prints: recorded, then the page goes on.
      window.printed = [];
      window.print = () => {
        const container = document.getElementById('ledrona-print-container');
        window.printed.push({
          labels: container ? container.querySelectorAll('.ledrona-label').length : 0,
          shown: container ? getComputedStyle(container).display : 'missing',
          root: getComputedStyle(document.getElementById('root')).display,
          html: container ? container.innerHTML : '',
        });
      };
      window.labelTools.openPrintDialog(
        { uuid: '9b1deb4d-3b7d-4bad-9bdd-2b0d7b3dcb6d', name: 'Perceuse', code: 'PER-001', type: 'variant' },
        { printerName: '', labelWidthMm: 90, labelHeightMm: 29 },
      );
    });
    const dialog = tab.getByRole('dialog', { name: 'Imprimer une étiquette' });
    const preview = dialog.getByTestId('label-preview');
    await preview.waitFor();
    assert.equal(await preview.evaluate((box) => getComputedStyle(box).backgroundColor), 'rgb(255, 255, 255)');
    assert.equal(await dialog.locator('.ledrona-label__badge').evaluate((badge) => badge.innerText), '📦 VARIANTE');
    await screenshot(tab, 'print-dialog-dark');

    await tab.emulateMedia({ media: 'print' });
    await dialog.getByLabel('Copies').fill('3');
    await dialog.getByRole('button', { name: 'Imprimer 3 étiquettes' }).click();
    await tab.waitForFunction(() => window.printed.length === 1);
    const [printed] = await tab.evaluate(() => window.printed);
    assert.equal(printed.labels, 3);
    assert.equal(printed.shown, 'block');
    assert.equal(printed.root, 'none');
    assert.equal(await tab.locator('#ledrona-print-container').count(), 0);
    assert.ok(await dialog.getByRole('button', { name: 'Imprimer 3 étiquettes' }).isEnabled());

    // The same document, printed: three pages of 90 x 29 mm.
    const sheet = await env.newKiosk();
    await sheet.page.setContent(`<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>${printed.html}</body></html>`);
    const pdf = (await sheet.page.pdf({ preferCSSPageSize: true })).toString('latin1');
    const boxes = [...pdf.matchAll(/\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/g)].map((m) => [Number(m[1]), Number(m[2])]);
    assert.equal(boxes.length, 3, 'one page per label');
    for (const [w, h] of boxes) {
      // 90 x 29 mm in points.
      assert.ok(Math.abs(w - 255.1) < 1 && Math.abs(h - 82.2) < 1, `page of ${w} x ${h} pt`);
    }
    assert.deepEqual(kiosk.problems, []);
  });
});
