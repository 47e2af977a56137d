// Time of renderLabelImage for the default 90 x 29 mm label (QR image ready,
// bitmap drawn and encoded as a PNG data URL), in the real kiosk window and
// in Chromium.
//
//   LEDRONA_BUILD_DIR=build-test node bench/label-render.mjs [runs]
//
// LEDRONA_BUILD_DIR must be a -DLEDRONA_TEST_BUILD=ON tree (the window is
// driven through WebKitWebDriver; Chromium loads its dist/). The label code is
// the kiosk's own, bundled by e2e/browser/label-tools.mjs and evaluated in
// each page.
import { labelToolsScript } from '../e2e/browser/label-tools.mjs';
import { evaluateBody, withChromiumPage, withKioskWindow } from './engines.mjs';
import { summary } from './stats.mjs';

const runs = Number(process.argv[2] ?? 100);
const warmUp = 10;

// Runs in the page: `args` = [runs, warmUp]. Also reports which installed
// family each font stack of the label resolves to, by comparing text widths.
const measureInPage = `
  const [runs, warmUp] = args;
  const tools = window.labelTools;
  const qrDataUrl = await tools.makeQrDataUrl('LDR:1:i:3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b');
  const content = { qrDataUrl, name: 'Perceuse Bosch', code: 'PER-001', widthMm: 90, heightMm: 29, labelType: 'item' };
  const times = [];
  for (let i = 0; i < warmUp + runs; i += 1) {
    const start = performance.now();
    await tools.renderLabelImage(content);
    if (i >= warmUp) times.push(performance.now() - start);
  }
  const ctx = document.createElement('canvas').getContext('2d');
  const width = (font) => { ctx.font = font; return ctx.measureText('Perceuse Bosch PER-001 LEDRONA').width; };
  const families = ['Liberation Sans', 'DejaVu Sans', 'Nimbus Sans', 'Liberation Mono', 'DejaVu Sans Mono'];
  const resolve = (stack) => families.find((f) => width('bold 79px "' + f + '"') === width('bold 79px ' + stack)) ?? 'other';
  return {
    times,
    sans: resolve('"Helvetica Neue", Arial, Helvetica, sans-serif'),
    mono: resolve("'Courier New', Courier, monospace"),
  };
`;


function inWindow() {
  return withKioskWindow(async (kiosk) => {
    await kiosk.waitForElement('#root > *', { timeout: 30000 });
    await kiosk.execute(await labelToolsScript());
    return kiosk.evaluate(measureInPage, runs, warmUp);
  });
}

function inChromium() {
  return withChromiumPage(async (page, env) => {
    await page.goto(`${env.baseUrl}/setup`);
    await page.locator('#root > *').first().waitFor();
    await page.evaluate(await labelToolsScript());
    return evaluateBody(page, measureInPage, [runs, warmUp]);
  });
}

const format = (ms) => `${ms.toFixed(1)} ms`;

for (const [where, measure] of [
  ['kiosk window (WebKitGTK)', inWindow],
  ['Chromium', inChromium],
]) {
  const { times, sans, mono } = await measure();
  const s = summary(times);
  console.log(
    `${where}: ${runs} runs, median ${format(s.median)}, p95 ${format(s.p95)} ` +
      `(min ${format(s.min)}, max ${format(s.max)}); sans stack → ${sans}, mono stack → ${mono}`,
  );
}
