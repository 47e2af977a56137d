// The real kiosk window under Xvfb: compiled-in page, content-security
// policy, bridge, window service, navigation policy, persistence.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { chmod, mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

import { Keys, Kiosk, buildDir, makeKioskDirs, repoRoot, startDisplay, waitFor } from './harness.mjs';

const basePolicy =
  "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: asset: https:; font-src 'self' data:; connect-src 'self'";

const hashSource = (script) => `'sha256-${createHash('sha256').update(script).digest('base64')}'`;

// What the policy of an HTML document must be, worked out here from the built
// page and the injected scripts rather than taken from the host.
async function expectedPolicy() {
  const page = await readFile(join(buildDir(), 'dist', 'index.html'), 'utf8');
  const inline = [...page.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)]
    .filter(([, attributes]) => !/\bsrc\s*=/i.test(attributes))
    .map(([, , body]) => body.replace(/\r\n?/g, '\n'));
  const injectedDir = join(repoRoot, 'host', 'injected');
  const injected = await Promise.all(
    (await readdir(injectedDir)).filter((f) => f.endsWith('.js')).sort().map((f) => readFile(join(injectedDir, f), 'utf8')),
  );
  const hashes = [...inline, ...injected].map(hashSource).join(' ');
  return basePolicy.replace("script-src 'self' 'unsafe-inline'", `script-src 'self' 'unsafe-inline' ${hashes}`);
}

describe('the kiosk window', () => {
  let display;
  let dirs;
  let kiosk;
  let openedLog;

  // The desktop's opener is a stand-in first on PATH that writes down what it
  // was asked to open.
  async function fakeOpener(root) {
    const bin = join(root, 'bin');
    await mkdir(bin);
    openedLog = join(root, 'opened.txt');
    await writeFile(openedLog, '');
    await writeFile(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
    await chmod(join(bin, 'xdg-open'), 0o755);
    return { PATH: `${bin}:${process.env.PATH}` };
  }

  before(async () => {
    display = await startDisplay();
    dirs = await makeKioskDirs();
    kiosk = await Kiosk.start({ display: display.display, ...dirs, env: await fakeOpener(dirs.root) });
  });

  after(async () => {
    await kiosk?.quit();
    await display?.stop();
    await dirs?.remove();
  });

  test('shows the compiled-in application at ledrona://localhost', async () => {
    // The host page is loaded at the root route; the application then routes
    // on (to /setup).
    assert.equal(await kiosk.execute('return performance.getEntriesByType("navigation")[0].name'),
      'ledrona://localhost/');
    assert.equal(await kiosk.execute('return document.title'), 'Ledrona Kiosk');
    // The window's inner size is the web view's viewport.
    assert.deepEqual(await kiosk.execute('return [innerWidth, innerHeight]'), [1280, 800]);
    await kiosk.waitForElement('#root > *', { timeout: 20000 });
  });

  test('serves HTML with the content-security policy and unknown paths with the host page', async () => {
    const [page, route, script] = await kiosk.evaluate(`
      const read = async (path) => {
        const reply = await fetch(path);
        return { status: reply.status, type: reply.headers.get('content-type'),
                 policy: reply.headers.get('content-security-policy'), body: await reply.text() };
      };
      const page = await read('/index.html');
      const src = document.querySelector('script[type=module][src]').getAttribute('src');
      return [page, await read('/setup'), await read(src)];
    `);
    const policy = await expectedPolicy();
    assert.equal(page.status, 200);
    assert.match(page.type, /^text\/html/);
    assert.equal(page.policy, policy);
    assert.equal(route.body, page.body);
    assert.equal(route.policy, policy);
    assert.match(script.type, /^text\/javascript/);
    assert.equal(script.policy, null);
  });

  test('runs the host page\'s own inline script and no other', async () => {
    const outcome = await kiosk.evaluate(`
      window.dispatchEvent(new ErrorEvent('error', { message: 'probe', filename: 'probe.js', lineno: 1, colno: 2 }));
      const foreign = document.createElement('script');
      foreign.textContent = 'window.foreignScriptRan = true;';
      document.head.append(foreign);
      await new Promise((done) => setTimeout(done, 100));
      return { strip: document.querySelector('[role=alert]')?.textContent ?? null, foreign: window.foreignScriptRan === true };
    `);
    // The start-up error strip of the host page reports the error.
    assert.equal(outcome.strip, 'ERROR: probe at probe.js:1:2');
    assert.equal(outcome.foreign, false);
    await kiosk.execute('document.querySelector("[role=alert]").remove()');
  });

  test('answers bridge calls through the registry, refusals included', async () => {
    assert.deepEqual(await kiosk.invoke('provisioning_read'), { ok: true, value: null });
    assert.deepEqual(await kiosk.invoke('no_such_command'), { ok: false, error: 'unknown command `no_such_command`' });
    assert.deepEqual(await kiosk.invoke('window_set_fullscreen', { fullscreen: 'yes' }), {
      ok: false,
      error: 'invalid args `fullscreen` for command `window_set_fullscreen`: expected a boolean',
    });
    const malformed = await kiosk.evaluate(
      'return window.webkit.messageHandlers.ledrona.postMessage("window_state").then(() => "resolved", (e) => e.message);',
    );
    assert.equal(malformed, 'malformed bridge message: expected an object {name, args}');
  });

  test('switches window decorations and fullscreen through the window service', async () => {
    assert.deepEqual(await kiosk.windowState(), { fullscreen: false, decorated: true });
    assert.deepEqual(await kiosk.invoke('window_set_decorations', { decorated: false }), { ok: true, value: null });
    assert.equal((await kiosk.windowState()).decorated, false);
    assert.deepEqual(await kiosk.invoke('window_set_fullscreen', { fullscreen: true }), { ok: true, value: null });
    await waitFor(async () => (await kiosk.windowState()).fullscreen, { what: 'fullscreen' });
    await kiosk.invoke('window_set_fullscreen', { fullscreen: false });
    await kiosk.invoke('window_set_decorations', { decorated: true });
    await waitFor(async () => !(await kiosk.windowState()).fullscreen, { what: 'windowed' });
    assert.deepEqual(await kiosk.windowState(), { fullscreen: false, decorated: true });
  });

  test('keeps the window on its own origin and opens no second window', async () => {
    await kiosk.execute(`
      window.open('ledrona://localhost/index.html');
      window.open('https://example.org/');
      location.href = 'https://example.org/';
    `);
    await new Promise((done) => setTimeout(done, 1000));
    assert.equal((await kiosk.url()).startsWith('ledrona://localhost/'), true);
    assert.equal((await kiosk.windowHandles()).length, 1);
  });

  test('hands external links to the system opener and stays on its page', async () => {
    const links = [
      { id: 'blank-https', href: 'https://example.org/blank', target: '_blank' },
      { id: 'handled', href: 'https://example.org/handled', target: '_blank', handled: true },
      { id: 'blank-ftp', href: 'ftp://example.org/file', target: '_blank' },
      { id: 'alt', href: 'https://example.org/alt', modifiers: [Keys.alt] },
      { id: 'ctrl-https', href: 'https://example.org/ctrl', modifiers: [Keys.control] },
      { id: 'shift-tel', href: 'tel:+41000000000', modifiers: [Keys.shift] },
      { id: 'blank-mailto', href: 'mailto:desk@example.org', target: '_blank' },
      { id: 'plain', href: 'https://example.org/plain' },
    ];
    await kiosk.execute(`
      const bar = document.createElement('div');
      bar.style = 'position:fixed;top:0;left:0;z-index:2147483647;background:white;display:flex;gap:8px';
      for (const link of arguments[0]) {
        const a = document.createElement('a');
        a.id = link.id;
        a.href = link.href;
        a.textContent = link.id;
        if (link.target) a.target = link.target;
        if (link.handled) a.addEventListener('click', (event) => event.preventDefault());
        bar.append(a);
      }
      document.body.append(bar);
      // Registered after the injected script's listener, so it sees its decision.
      window.linkClicks = [];
      window.addEventListener('click', (event) => {
        const a = event.target.closest('a');
        if (a) window.linkClicks.push([a.id, event.defaultPrevented]);
      });`, links);
    const page = await kiosk.url();
    for (const link of links) await kiosk.click(await kiosk.findElement(`#${link.id}`), ...(link.modifiers ?? []));

    // The injected script takes the links meant for another window; a plain
    // navigation away (Alt held, or no target) is refused in the window by the
    // navigation policy and, as the user clicked it, handed on as well.
    // Clicks are answered in order, so once the last one is written down
    // every earlier one has been decided.
    const expected = ['https://example.org/blank', 'https://example.org/alt', 'https://example.org/ctrl',
      'tel:+41000000000', 'mailto:desk@example.org', 'https://example.org/plain'];
    const opened = await waitFor(async () => {
      const lines = (await readFile(openedLog, 'utf8')).split('\n').filter(Boolean);
      return lines.includes('https://example.org/plain') && lines;
    }, { what: 'the opener' });
    assert.deepEqual(opened, expected);
    assert.deepEqual(await kiosk.execute('return window.linkClicks'), [
      ['blank-https', true], ['handled', true], ['blank-ftp', false], ['alt', false],
      ['ctrl-https', true], ['shift-tel', true], ['blank-mailto', true], ['plain', false],
    ]);
    assert.equal(await kiosk.url(), page);
    await kiosk.execute('document.getElementById("plain").parentElement.remove()');
  });

  test('keeps local storage across a restart', async () => {
    await kiosk.execute('localStorage.setItem("ledrona-e2e-probe", "kept")');
    kiosk = await kiosk.restart();
    assert.equal(await kiosk.execute('return localStorage.getItem("ledrona-e2e-probe")'), 'kept');
  });
});
