// What the page may ask of the host and must not get: the bridge, the opener
// and the data directory of the real kiosk window, probed from the page.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, lstat, mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { join } from 'node:path';

import { buildDir, makeKioskDirs, waitFor, windowTestScope, withText } from './harness.mjs';

// Every entry under `dir` (itself included) whose mode lets anyone but the
// owner in, as "path mode".
async function looseEntries(dir) {
  const loose = [];
  const mode = (await lstat(dir)).mode & 0o777;
  if (mode & 0o077) loose.push(`${dir} ${mode.toString(8)}`);
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) loose.push(...(await looseEntries(path)));
    else if (!entry.isSymbolicLink() && (await lstat(path)).mode & 0o077) {
      loose.push(`${path} ${((await lstat(path)).mode & 0o777).toString(8)}`);
    }
  }
  return loose;
}

async function filesUnder(dir) {
  const files = [];
  for (const entry of await readdir(dir, { withFileTypes: true, recursive: true })) {
    if (entry.isFile()) files.push(entry.name);
  }
  return files;
}

describe('the host against a hostile page', () => {
  const { defer, freshKiosk } = windowTestScope();

  // The desktop's opener is a stand-in first on PATH that writes down what it
  // was asked to open.
  async function fakeOpener(root) {
    const bin = join(root, 'bin');
    await mkdir(bin);
    const log = join(root, 'opened.txt');
    await writeFile(log, '');
    await writeFile(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
    await chmod(join(bin, 'xdg-open'), 0o755);
    return { env: { PATH: `${bin}:${process.env.PATH}` }, opened: async () => readFile(log, 'utf8') };
  }

  test('a data directory an administrator made world-readable is made user-only, with all the kiosk stores in it', async () => {
    // As `mkdir` leaves it under the usual umask, before a provisioning file
    // is put there.
    const previousUmask = process.umask(0o022);
    defer(() => process.umask(previousUmask));
    const { dirs, kiosk } = await freshKiosk({
      prepare: async (d) => {
        await mkdir(d.appData, { recursive: true });
        await chmod(d.appData, 0o755);
      },
    });
    await kiosk.execute('localStorage.setItem("ledrona-e2e-probe", "token-like secret")');
    const rid = await kiosk.invoke('sql_load', { db: 'sqlite:probe.db' });
    assert.equal(rid.ok, true, rid.error);
    const made = await kiosk.invoke('sql_execute', { rid: rid.value, query: 'CREATE TABLE t (x)', values: [] });
    assert.equal(made.ok, true, made.error);
    // Local storage reaches its files by the time the kiosk has ended.
    await kiosk.quit();

    const stored = await filesUnder(join(dirs.appData, 'webview'));
    assert.ok(stored.length > 0, 'the web view stored something');
    assert.ok((await filesUnder(dirs.appData)).includes('probe.db'));
    assert.deepEqual(await looseEntries(dirs.appData), []);
  });

  test('the opener opens only right after a user action, and never a mail query', async () => {
    const root = await makeKioskDirs();
    defer(() => root.remove());
    const opener = await fakeOpener(root.root);
    const { kiosk } = await freshKiosk({ env: opener.env });

    // Nothing has been clicked or typed in this window yet.
    assert.deepEqual(await kiosk.invoke('opener_open', { url: 'https://example.org/unasked' }), {
      ok: false,
      error: 'opener_open needs a user action: it is accepted only during or just after a click, a touch or a key press',
    });

    await kiosk.execute(`
      const button = document.createElement('button');
      button.id = 'mail';
      button.textContent = 'mail';
      button.style = 'position:fixed;top:0;left:0;z-index:2147483647';
      button.addEventListener('click', () => {
        window.webkit.messageHandlers.ledrona
          .postMessage({ name: 'opener_open', args: { url: 'mailto:desk@example.org?attach=/etc/passwd&subject=x' } })
          .then(() => (window.mailOutcome = 'opened'), (error) => (window.mailOutcome = error.message));
      });
      document.body.append(button);`);
    await kiosk.click(await kiosk.findElement('#mail'));
    assert.equal(await waitFor(() => kiosk.execute('return window.mailOutcome'), { what: 'the opener' }), 'opened');
    assert.equal(await opener.opened(), 'mailto:desk@example.org\n');
  });

  test('the page connects nowhere itself: a fetch past the host carries no token anywhere', async () => {
    const connections = [];
    const server = createServer((request, reply) => reply.end('reached'));
    server.on('connection', (socket) => connections.push(socket.remoteAddress));
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    defer(() => new Promise((done) => server.close(done)));
    const { kiosk } = await freshKiosk();
    const outcome = await kiosk.evaluate(`
      return fetch(args[0], { headers: { Authorization: 'Bearer probe-token' } }).then(() => 'fetched', (error) => error.name);`,
      `http://127.0.0.1:${server.address().port}/`);
    assert.equal(outcome, 'TypeError');
    assert.deepEqual(connections, []);
  });

  test('a reply body that never ends is given up and its connection freed for the next request', async () => {
    // While `trickling`, a reply sends its head, then one byte every half
    // second for ever (a connection test takes both of the host's connections
    // to the server that way); then replies are whole.
    const tls = join(buildDir(), 'test-ca');
    const [cert, key] = await Promise.all([readFile(join(tls, 'server.pem')), readFile(join(tls, 'server.key'))]);
    let trickling = true;
    let trickled = 0;
    let freed = 0;
    const server = createHttpsServer({ cert, key }, (request, reply) => {
      reply.writeHead(200, { 'Content-Type': 'application/json' });
      if (!trickling) return reply.end('{"data":[]}');
      trickled += 1;
      const trickle = setInterval(() => reply.write(' '), 500);
      reply.on('close', () => {
        clearInterval(trickle);
        freed += 1;
      });
    });
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    defer(() => new Promise((done) => server.close(done)));
    const { kiosk } = await freshKiosk();

    await kiosk.waitForElement(withText('h1', 'Configuration du kiosk'), { timeout: 20000 });
    await kiosk.clear(await kiosk.findElement('#setup-url'));
    await kiosk.typeInto(await kiosk.findElement('#setup-url'), `https://localhost:${server.address().port}/api/v1`);
    await kiosk.typeInto(await kiosk.findElement('#setup-token'), 'probe-token');
    const testConnection = async (result) => {
      await kiosk.click(await kiosk.findElement(withText('button', 'Tester la connexion')));
      await kiosk.waitForElement(withText('div', result), { timeout: 20000 });
    };
    await testConnection("Serveur injoignable — vérifiez l'URL et votre connexion.");
    assert.ok(trickled > 0);
    await waitFor(() => freed === trickled, { what: 'every trickling reply to be closed by the kiosk' });
    trickling = false;
    await testConnection('Connexion réussie — authentification OK ✓');
  });

  test('the bridge takes odd strings and huge messages, and closing a database ends its statements', async () => {
    const { kiosk } = await freshKiosk();
    const outcomes = await kiosk.evaluate(`
      const post = (name, args) => window.webkit.messageHandlers.ledrona.postMessage({ name, args })
        .then((value) => ({ value }), (error) => ({ error: error.message }));
      const { value: rid } = await post('sql_load', { db: 'sqlite:probe.db' });
      const select = (query, values = []) => post('sql_select', { rid, query, values });
      const lone = await select('SELECT $1 AS s', ['a\\uD800b\\uDFFF']);
      const batch = await post('sql_execute', { rid, query: 'SELECT 1', values: [], ['key\\uDC00']: 1 });
      const huge = await select('SELECT length($1) AS n', ['x'.repeat(70 * 1024 * 1024)]);
      const endless = 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c';
      const running = [select(endless), select(endless), select(endless)];
      const closed = await post('sql_close', { rid });
      return { lone, batch, huge, closed, running: (await Promise.all(running)).map((outcome) => outcome.error) };`);
    assert.deepEqual(outcomes.lone, { value: [{ s: 'a\uFFFDb\uFFFD' }] });
    assert.deepEqual(outcomes.batch, { value: { rowsAffected: 0, lastInsertId: 0 } });
    assert.deepEqual(outcomes.huge, { error: 'cannot send the message to the host: it is larger than 64 MiB' });
    assert.deepEqual(outcomes.closed, { value: null });
    const closedErrors = ['the statement was stopped: the database was closed', 'the database was closed before this statement ran'];
    for (const error of outcomes.running) assert.ok(closedErrors.includes(error), error);
  });

  test('every bridge call settles, whatever its arguments', async () => {
    const { kiosk } = await freshKiosk();
    const outcomes = await kiosk.evaluate(`
      const post = (message) => window.webkit.messageHandlers.ledrona.postMessage(message);
      // A call still pending after 5 s counts as never settling.
      const settle = (message) => Promise.race([
        Promise.resolve().then(() => post(message)).then(
          (value) => 'resolved ' + JSON.stringify(value, Object.keys(value ?? {}).sort()), (error) => error.message),
        new Promise((done) => setTimeout(() => done('pending'), 5000)),
      ]);
      const deep = {};
      let level = deep;
      for (let i = 0; i < 10000; i += 1) level = level.next = {};
      const cyclic = { rid: 1 };
      cyclic.self = cyclic;
      const cases = {
        function: { name: 'window_state', args: { f() {} } },
        symbol: { name: 'window_state', args: { s: Symbol('s') } },
        bigint: { name: 'sql_close', args: { rid: 10n } },
        getter: { name: 'window_state', args: { get boom() { throw new Error('boom'); } } },
        deep: { name: 'window_state', args: deep },
        cyclic: { name: 'sql_close', args: cyclic },
        nan: { name: 'sql_close', args: { rid: NaN } },
        hole: { name: 'sql_select', args: { rid: 1, query: 'SELECT 1', values: [undefined] } },
        date: { name: 'window_state', args: { when: new Date(0) } },
        plain: { name: 'window_state', args: { ignored: [1, 'two', null, { three: true }], gone: undefined } },
      };
      const outcomes = {};
      for (const [what, message] of Object.entries(cases)) outcomes[what] = await settle(message);
      // A same-origin frame reaches the bridge through its own window.
      const frame = document.createElement('iframe');
      document.body.append(frame);
      outcomes.frame = await Promise.race([
        frame.contentWindow.webkit.messageHandlers.ledrona.postMessage({ name: 'window_state', args: { f() {} } })
          .then(() => 'resolved', (error) => error.message),
        new Promise((done) => setTimeout(() => done('pending'), 5000)),
      ]);
      frame.remove();
      return outcomes;`);
    assert.deepEqual(outcomes, {
      function: 'cannot send `message.args.f` to the host: a function is not JSON',
      symbol: 'cannot send `message.args.s` to the host: a symbol is not JSON',
      bigint: 'cannot send `message.args.rid` to the host: a bigint is not JSON',
      getter: 'cannot send the message to the host: boom',
      deep: `cannot send \`message.args${'.next'.repeat(63)}\` to the host: it is nested deeper than 64 levels`,
      cyclic: 'cannot send `message.args.self` to the host: it contains itself',
      nan: 'cannot send `message.args.rid` to the host: NaN is not JSON',
      hole: 'cannot send `message.args.values[0]` to the host: undefined is not JSON',
      date: 'cannot send `message.args.when` to the host: a Date is not plain JSON',
      plain: 'resolved {"decorated":true,"fullscreen":false}',
      frame: 'cannot send `message.args.f` to the host: a function is not JSON',
    });
    // The page cannot put WebKit's own function back.
    const restored = await kiosk.evaluate(`
      const prototype = Object.getPrototypeOf(window.webkit.messageHandlers.ledrona);
      try { delete prototype.postMessage; } catch {}
      try { Object.defineProperty(prototype, 'postMessage', { value: () => 'replaced' }); } catch {}
      try { prototype.postMessage = () => 'assigned'; } catch {}
      return window.webkit.messageHandlers.ledrona.postMessage({ name: 'window_state', args: { f() {} } })
        .then(() => 'resolved', (error) => error.message);`);
    assert.equal(restored, 'cannot send `message.args.f` to the host: a function is not JSON');
  });
});
