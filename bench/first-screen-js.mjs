// The JavaScript that each first screen loads: the built application in
// Chromium (headless), once on the setup screen (nothing stored) and once on
// the cockpit (the demo configuration stored), summing every script the page
// has fetched once the screen shows, raw and gzip-compressed (level 9).
//
//   LEDRONA_BUILD_DIR=build-rel node bench/first-screen-js.mjs
import { gzipSync } from 'node:zlib';

import { configEntry, startEnvironment, withStoredState } from '../e2e/browser/harness.mjs';

const screens = [
  { name: 'setup', stored: {}, ready: 'h1' },
  { name: 'cockpit', stored: configEntry(), ready: 'nav' },
];

async function scriptsOf(env, { stored, ready }) {
  const { page, context } = await env.newKiosk();
  // Only the scripts of the last document: seeding the storage loads one
  // before, whose late responses must not count.
  let requests = new Set();
  const responses = new Map();
  page.on('request', (request) => {
    if (request.isNavigationRequest() && request.frame() === page.mainFrame()) {
      requests = new Set();
      responses.clear();
    } else if (request.resourceType() === 'script') {
      requests.add(request);
    }
  });
  page.on('response', (response) => {
    if (requests.has(response.request())) responses.set(new URL(response.url()).pathname, response);
  });
  await withStoredState(page, env.baseUrl, stored);
  await page.waitForSelector(ready);
  await page.waitForLoadState('networkidle');
  const scripts = new Map();
  for (const [path, response] of responses) scripts.set(path, await response.body());
  await context.close();
  return scripts;
}

const kb = (bytes) => (bytes / 1000).toFixed(1);

const env = await startEnvironment();
try {
  for (const screen of screens) {
    const scripts = await scriptsOf(env, screen);
    const raw = [...scripts.values()].reduce((sum, body) => sum + body.length, 0);
    const gzip = [...scripts.values()].reduce((sum, body) => sum + gzipSync(body, { level: 9 }).length, 0);
    console.log(`${screen.name}: ${scripts.size} scripts, ${kb(raw)} kB raw, ${kb(gzip)} kB gzip`);
    for (const [path, body] of [...scripts].sort((a, b) => b[1].length - a[1].length)) {
      console.log(`  ${path} ${kb(body.length)} kB (${kb(gzipSync(body, { level: 9 }).length)} kB gzip)`);
    }
  }
} finally {
  await env.close();
}
