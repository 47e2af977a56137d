// Shared pieces of the Chromium end-to-end tests: the built application on a
// local static server and Debian's Chromium driven by playwright-core.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { request } from 'node:https';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startStandIn } from '../stand-in.mjs';
import { serveDist } from './static-server.mjs';

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const SCREENSHOT_DIR = join(REPO, 'test-results', 'e2e-browser');

// The application built by the CMake tree under test (tools/run-tests.mjs sets
// LEDRONA_BUILD_DIR), else the one of `npm run build`.
const DIST_DIR = process.env.LEDRONA_BUILD_DIR ? resolve(REPO, process.env.LEDRONA_BUILD_DIR, 'dist') : join(REPO, 'dist');

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * Starts the static server and Chromium. Each test then takes a fresh
 * context (its own local storage) from `newKiosk`. `distDir` serves another
 * build than the kiosk's (a page a test built for itself).
 */
export async function startEnvironment({ distDir = DIST_DIR } = {}) {
  const server = await serveDist(distDir);
  // launch() gives Chromium a fresh temporary profile of its own each time
  // (it refuses a --user-data-dir argument), removed again on close.
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
  const contexts = new Set();
  return {
    baseUrl: server.url,
    /** A page in a fresh context, 1280 x 800 like the kiosk window. */
    async newKiosk() {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ignoreHTTPSErrors: true });
      contexts.add(context);
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(`pageerror: ${error.message}`));
      return { context, page, problems };
    },
    async close() {
      for (const context of contexts) await context.close().catch(() => undefined);
      await browser.close();
      await server.close();
    },
  };
}

/** Opens `path` once to reach the origin, writes local storage entries, reloads. */
export async function withStoredState(page, baseUrl, entries, path = '/') {
  await page.goto(`${baseUrl}/setup`);
  await page.evaluate((items) => {
    localStorage.clear();
    for (const [key, value] of Object.entries(items)) localStorage.setItem(key, JSON.stringify(value));
  }, entries);
  await page.goto(`${baseUrl}${path}`);
}

export function configEntry({ url = 'mock://festival', token = 'demo-token', pin = '' } = {}) {
  return {
    'ledrona-kiosk-config': { state: { apiBaseUrl: url, apiToken: token, pin, isConfigured: true }, version: 4 },
  };
}

export async function screenshot(page, name) {
  await mkdir(SCREENSHOT_DIR, { recursive: true });
  await page.screenshot({ path: join(SCREENSHOT_DIR, `${name}.png`) });
}


/** A call to the HTTPS stand-in from the test itself (its certificate is a throw-away test one), with a JSON body when given. */
export function standInCall(standIn, method, path, body) {
  return new Promise((resolve, reject) => {
    const headers = body === undefined ? {} : { 'Content-Type': 'application/json' };
    const req = request(new URL(path, standIn.url), { method, headers, rejectUnauthorized: false }, (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, body: text === '' ? null : JSON.parse(text) }));
    });
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

/** Restores the stand-in's data set and applies tools/stand-in/fixtures/NAME.json. */
export async function loadFixture(standIn, name) {
  const { status } = await standInCall(standIn, 'POST', `/__stand-in/fixtures/${name}`);
  assert.equal(status, 204);
}

/**
 * A keyboard-wedge burst with no text field focused: the key-downs and Enter
 * sent inside the page, `gapMs` apart (0: in one go), as a scanner types them.
 * Keys sent one by one from here can stall past the scanner's 100 ms gap on a
 * busy machine.
 */
export async function scanBurst(page, code, gapMs = 0) {
  await page.evaluate(
    async ([text, gap]) => {
      if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
      for (const key of [...text, 'Enter']) {
        document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
        if (gap > 0) await new Promise((done) => setTimeout(done, gap));
      }
    },
    [code, gapMs],
  );
}

/**
 * Chromium with the application and the HTTPS stand-in for the tests of one
 * file: started before them, stopped after them. The object it returns holds
 * `env` and `standIn` once they run.
 */
export function useStandInEnvironment() {
  const shared = { env: null, standIn: null };
  before(async () => {
    [shared.env, shared.standIn] = await Promise.all([startEnvironment(), startStandIn()]);
  });
  after(async () => {
    await Promise.all([shared.env?.close(), shared.standIn?.stop()]);
  });
  return shared;
}

/** A fresh page on the stand-in's data set `fixture`, with `settings` stored, at `path`. */
export async function kioskOnStandIn({ env, standIn }, { fixture, settings = {}, path = '/cockpit' }) {
  await loadFixture(standIn, fixture);
  const kiosk = await env.newKiosk();
  await withStoredState(
    kiosk.page,
    env.baseUrl,
    { ...configEntry({ url: `${standIn.url}/api/v1` }), 'ledrona-kiosk-settings-storage': { state: settings, version: 0 } },
    path,
  );
  return kiosk;
}

/** The movements the stand-in holds, newest first. */
export async function standInMovements(standIn) {
  const { body } = await standInCall(standIn, 'GET', '/api/v1/movements');
  return body.data;
}
