// Drives the real kiosk window: an Xvfb display, WebKitWebDriver, and the
// kiosk executable of a LEDRONA_TEST_BUILD build tree, started by the driver
// with its own data and temporary directories. Plain W3C WebDriver over fetch.
import { spawn } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, afterEach, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { freePort, startStandIn } from '../stand-in.mjs';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

// The build tree under test: LEDRONA_BUILD_DIR (as tools/run-tests.mjs sets
// it), else build-test.
export function buildDir() {
  return resolve(repoRoot, process.env.LEDRONA_BUILD_DIR ?? 'build-test');
}

export function kioskBinary() {
  const binary = join(buildDir(), 'ledrona-kiosk');
  if (!existsSync(binary)) {
    throw new Error(`${binary} is missing: build a tree with -DLEDRONA_TEST_BUILD=ON and set LEDRONA_BUILD_DIR`);
  }
  return binary;
}

// The kiosk's per-user data directory under XDG_DATA_HOME.
export const appIdentifier = 'com.varbelon.ledrona-kiosk';

// WebDriver key codes.
export const Keys = {
  enter: '\uE007',
  escape: '\uE00C',
  backspace: '\uE003',
  tab: '\uE004',
  shift: '\uE008',
  control: '\uE009',
  alt: '\uE00A',
};

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Whatever this process started is ended with it, even when a test fails
// half-way.
const started = new Set();
process.on('exit', () => {
  for (const child of started) child.kill('SIGKILL');
});

// Starts `command` and resolves once it runs; a missing program is an error
// that names its Debian package.
export async function launch(command, args, options, debianPackage) {
  const child = spawn(command, args, options);
  started.add(child);
  child.once('exit', () => started.delete(child));
  await new Promise((done, failed) => {
    child.once('spawn', done);
    child.once('error', (error) => failed(new Error(`cannot start ${command} (Debian package ${debianPackage}): ${error.message}`)));
  });
  return child;
}

// Polls `probe` until it returns a truthy value, which is returned.
export async function waitFor(probe, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(interval);
  }
}

export function stopProcess(child, signal = 'SIGTERM') {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(timer);
      done();
    });
    child.kill(signal);
  });
}

// An X server of its own (Xvfb picks a free display number) with a small
// window manager, without which fullscreen requests go unanswered. A caller
// that brings its own window manager passes windowManager: false.
export async function startDisplay({ windowManager = true, size = '1920x1080x24', serverArgs = [] } = {}) {
  const xvfb = await launch('Xvfb', ['-displayfd', '3', '-screen', '0', size, '-nolisten', 'tcp', ...serverArgs], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  }, 'xvfb');
  let stderr = '';
  xvfb.stderr.on('data', (chunk) => (stderr += chunk));
  const number = await new Promise((done, failed) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) done(text.trim());
    });
    xvfb.once('exit', (code) => failed(new Error(`Xvfb ended with ${code}: ${stderr}`)));
  });
  const display = `:${number}`;
  const wm = windowManager
    ? await launch('evilwm', ['-display', display], { stdio: 'ignore' }, 'evilwm').catch(async (error) => {
        await stopProcess(xvfb);
        throw error;
      })
    : null;
  return {
    display,
    stop: async () => {
      await stopProcess(wm);
      await stopProcess(xvfb);
    },
  };
}

// A data directory and a temporary directory for one kiosk, kept across
// restarts and removed by remove().
export async function makeKioskDirs() {
  const root = await mkdtemp(join(tmpdir(), 'ledrona-window-'));
  return {
    root,
    dataHome: join(root, 'data'),
    appData: join(root, 'data', appIdentifier),
    tmpDir: join(root, 'tmp'),
    remove: () => rm(root, { recursive: true, force: true }),
  };
}

// For the cases of one describe block: one display, clean-ups run after each
// case (even a failed one, newest first), and kiosks on fresh directories.
export function windowTestScope() {
  let display;
  const cleanups = [];
  before(async () => {
    display = await startDisplay();
  });
  afterEach(async () => {
    while (cleanups.length > 0) await cleanups.pop()();
  });
  after(async () => {
    await display?.stop();
  });

  const scope = {
    defer: (cleanup) => cleanups.push(cleanup),
    // A kiosk on these directories, quit after the case; `handle.kiosk` may be replaced by a restart.
    async startKiosk(dirs, env = {}) {
      const handle = { dirs, kiosk: await scope.restartKiosk(dirs, env) };
      cleanups.push(() => handle.kiosk.quit());
      return handle;
    },
    restartKiosk: (dirs, env = {}) => Kiosk.start({ display: display.display, ...dirs, env }),
    // A kiosk on fresh directories, removed after the case; `prepare` runs before it starts.
    async freshKiosk({ prepare = async () => {}, env = {} } = {}) {
      const dirs = await makeKioskDirs();
      cleanups.push(() => dirs.remove());
      await prepare(dirs);
      return scope.startKiosk(dirs, env);
    },
  };
  return scope;
}

// Puts "provisioning.json" (an object, or text as it stands) where the kiosk
// reads it at an unconfigured start. The host creates its data directory
// user-only; a file put there first must not loosen that.
export async function writeProvisioning(dirs, contents) {
  await mkdir(dirs.appData, { recursive: true, mode: 0o700 });
  await chmod(dirs.appData, 0o700);
  const file = join(dirs.appData, 'provisioning.json');
  await writeFile(file, typeof contents === 'string' ? contents : JSON.stringify(contents));
  return file;
}

/**
 * The HTTPS stand-in with a certificate of the build tree's test CA, which a
 * test build trusts. `call()` reaches it from the test itself, as the kiosk
 * does (that CA, the token), and resolves with the reply's JSON, or null.
 */
export async function startTrustedStandIn({ token, fixture, port }) {
  const tlsDir = join(buildDir(), 'test-ca');
  const standIn = await startStandIn({ token, tlsDir, fixture, port });
  const ca = await readFile(join(tlsDir, 'ca.pem'));
  const call = (method, path, body) =>
    new Promise((resolve, reject) => {
      const headers = { Authorization: `Bearer ${token}`, ...(body !== undefined && { 'Content-Type': 'application/json' }) };
      const req = request({ host: 'localhost', port: standIn.port, path, method, ca, headers }, (res) => {
        let text = '';
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => resolve(text === '' ? null : JSON.parse(text)));
      });
      req.on('error', reject);
      req.end(body === undefined ? undefined : JSON.stringify(body));
    });
  return { ...standIn, call };
}

/**
 * A kiosk on a display of its own, configured at start by a provisioning file
 * for a trusted stand-in (`settings` adds fields to that file). The stand-in
 * can be stopped and brought back at the same address with its data set;
 * `stop()` ends whatever still runs.
 */
export async function startKioskOnStandIn({ token, fixture, port, settings = {} }) {
  const [display, standIn, dirs] = await Promise.all([
    startDisplay(),
    startTrustedStandIn({ token, fixture, port }),
    makeKioskDirs(),
  ]);
  const counter = {
    display,
    dirs,
    standIn,
    kiosk: null,
    async restartStandIn() {
      await counter.standIn.stop();
      counter.standIn = await startTrustedStandIn({ token, fixture, port: standIn.port });
    },
    async stop() {
      await counter.kiosk?.quit();
      await Promise.all([counter.standIn.stop(), display.stop()]);
      await dirs.remove();
    },
  };
  try {
    const apiBaseUrl = `https://localhost:${standIn.port}/api/v1`;
    await writeProvisioning(dirs, { version: 1, apiBaseUrl, apiToken: token, ...settings });
    counter.kiosk = await Kiosk.start({ display: display.display, ...dirs });
  } catch (error) {
    await counter.stop();
    throw error;
  }
  return counter;
}

async function childrenOf(pid) {
  const tasks = await readdir(`/proc/${pid}/task`).catch(() => []);
  const children = [];
  for (const task of tasks) {
    const text = await readFile(`/proc/${pid}/task/${task}/children`, 'utf8').catch(() => '');
    children.push(...text.split(' ').filter(Boolean).map(Number));
  }
  return children;
}

async function descendantsOf(pid) {
  const all = [];
  for (const child of await childrenOf(pid)) all.push(child, ...(await descendantsOf(child)));
  return all;
}

async function commandName(pid) {
  return (await readFile(`/proc/${pid}/comm`, 'utf8').catch(() => '')).trim();
}

// `pid` and every process below it, each with its command name.
export async function processTree(pid) {
  const pids = [pid, ...(await descendantsOf(pid))];
  return Promise.all(pids.map(async (each) => ({ pid: each, name: await commandName(each) })));
}

// A locator for the element `tag` whose whole text, blanks collapsed, is
// `text`; element lookups take it or a CSS selector.
export function withText(tag, text) {
  const literal = text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`;
  return { xpath: `//${tag}[normalize-space()=${literal}]` };
}

/**
 * A statement (`command` "sql_select" or "sql_execute") run from the page
 * through the host's SQL service, on the kiosk's own offline queue file.
 * Each closes its handle: the host keeps at most 16 open.
 */
export async function queueSql(kiosk, command, query, values = []) {
  const loaded = await kiosk.invoke('sql_load', { db: 'sqlite:offline_queue.db' });
  if (!loaded.ok) throw new Error(loaded.error);
  const reply = await kiosk.invoke(command, { rid: loaded.value, query, values });
  await kiosk.invoke('sql_close', { rid: loaded.value });
  if (!reply.ok) throw new Error(reply.error);
  return reply.value;
}

/** The connection indicator's status ("online", "pending", "offline"), or null while it is not shown. */
export const indicatorStatus = (kiosk) =>
  kiosk.execute('return document.querySelector("[data-connection-status]")?.dataset.connectionStatus ?? null');

// The cockpit, as a person sees it.
export const RENTER_FIELD = 'input[aria-label="Nom ou prénom du bénévole"]';

/** The basket's heading when it holds `lines` lines. */
export const basketHeading = (lines) => ({ xpath: `//h3[starts-with(normalize-space(), "Panier (${lines})")]` });

/** Picks `name` in the cockpit's renter picker, searched by the last word of the name. */
export async function pickRenter(kiosk, name) {
  const field = await kiosk.waitForElement(RENTER_FIELD);
  await kiosk.typeInto(field, name.split(' ').at(-1).toLowerCase());
  await kiosk.click(await kiosk.waitForElement({ xpath: `//li[@role="option"]//button[contains(normalize-space(), "${name}")]` }));
  await kiosk.waitForElement(withText('button', 'Changer'));
}

function locator(selector) {
  return typeof selector === 'string'
    ? { using: 'css selector', value: selector }
    : { using: 'xpath', value: selector.xpath };
}

// The environment a kiosk runs in: its own data and temporary directories.
function kioskEnvironment({ display, dataHome, tmpDir, env = {} }) {
  return {
    PATH: process.env.PATH,
    HOME: process.env.HOME ?? tmpDir,
    DISPLAY: display,
    XDG_DATA_HOME: dataHome,
    TMPDIR: tmpDir,
    NO_AT_BRIDGE: '1',
    ...env,
  };
}

export class Kiosk {
  // Starts WebKitWebDriver with the kiosk's environment and opens a session
  // whose browser is the kiosk; resolves once the page has loaded.
  static async start({ display, dataHome, tmpDir, binary = kioskBinary(), env = {} }) {
    await Promise.all([dataHome, tmpDir].map((dir) => mkdir(dir, { recursive: true })));
    return Kiosk.openSession({
      options: { display, dataHome, tmpDir, binary, env },
      driverArgs: [],
      driverEnv: kioskEnvironment({ display, dataHome, tmpDir, env }),
      browserOptions: { binary, args: ['--automation'] },
    });
  }

  // A session on the kiosk `running` (a KioskProcess): the driver attaches to
  // its inspector server instead of starting a kiosk of its own.
  static attach(running) {
    return Kiosk.openSession({
      options: running.options,
      driverArgs: [`--target=127.0.0.1:${running.inspectorPort}`],
      driverEnv: { PATH: process.env.PATH, HOME: process.env.HOME ?? running.options.tmpDir },
      browserOptions: {},
      kioskPid: running.pid,
    });
  }

  static async openSession({ options, driverArgs, driverEnv, browserOptions, kioskPid = null }) {
    const port = await freePort();
    const driver = await launch('WebKitWebDriver', [`--port=${port}`, ...driverArgs], {
      env: driverEnv,
      stdio: ['ignore', 'pipe', 'pipe'],
    }, 'webkit2gtk-driver');
    let log = '';
    driver.stdout.on('data', (chunk) => (log += chunk));
    driver.stderr.on('data', (chunk) => (log += chunk));
    const kiosk = new Kiosk(options, driver, `http://127.0.0.1:${port}`, () => log, kioskPid);
    try {
      await waitFor(() => fetch(`${kiosk.endpoint}/status`).then((r) => r.ok), { what: 'WebKitWebDriver' });
      const session = await kiosk.request('POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': browserOptions } },
      });
      kiosk.sessionId = session.sessionId;
      await kiosk.waitForPage();
    } catch (error) {
      await stopProcess(driver, kioskPid ? 'SIGKILL' : 'SIGTERM');
      throw new Error(`${error.message}\n--- WebKitWebDriver and kiosk output ---\n${log}`);
    }
    return kiosk;
  }

  constructor(options, driver, endpoint, log, kioskPid = null) {
    this.options = options;
    this.driver = driver;
    this.endpoint = endpoint;
    this.log = log;
    this.sessionId = null;
    // Set when the driver attached to a kiosk it did not start.
    this.kioskPid = kioskPid;
  }

  async request(method, path, body) {
    const response = await fetch(`${this.endpoint}${path}`, {
      method,
      signal: AbortSignal.timeout(60000),
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) {
      const { error, message } = reply.value ?? {};
      throw new Error(`WebDriver ${method} ${path}: ${error}: ${message}`);
    }
    return reply.value;
  }

  session(method, path = '', body) {
    return this.request(method, `/session/${this.sessionId}${path}`, body);
  }

  // Runs `script` (a function body) in the page; `arguments` holds args.
  execute(script, ...args) {
    return this.session('POST', '/execute/sync', { script, args });
  }

  // Runs `body` as an async function in the page, with `args` holding the
  // arguments, and resolves with its result (rejects with its error).
  async evaluate(body, ...args) {
    const outcome = await this.session('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        const args = Array.prototype.slice.call(arguments, 0, -1);
        (async () => { ${body} })().then(
          (value) => done({ ok: true, value }),
          (error) => done({ ok: false, error: String((error && error.message) || error) }));`,
      args,
    });
    if (!outcome.ok) throw new Error(outcome.error);
    return outcome.value;
  }

  // One bridge call from the page: { ok: true, value } or { ok: false, error }.
  invoke(name, args = {}) {
    return this.evaluate('return window.webkit.messageHandlers.ledrona.postMessage({ name: args[0], args: args[1] });', name, args).then(
      (value) => ({ ok: true, value }),
      (error) => ({ ok: false, error: error.message }),
    );
  }

  async windowState() {
    const reply = await this.invoke('window_state');
    if (!reply.ok) throw new Error(reply.error);
    return reply.value;
  }

  url() {
    return this.session('GET', '/url');
  }

  async path() {
    return new URL(await this.url()).pathname;
  }

  waitForPath(path, options) {
    return waitFor(async () => (await this.path()) === path, { what: `the path ${path}`, ...options });
  }

  // Waits for a document of the kiosk's origin to have loaded completely.
  waitForPage({ timeout = 20000 } = {}) {
    return waitFor(
      () => this.execute('return document.readyState === "complete" && location.origin === "ledrona://localhost"'),
      { timeout, what: 'the kiosk page' },
    );
  }

  // `selector`: a CSS selector or a locator such as withText(...).
  async findElement(selector) {
    const found = await this.session('POST', '/element', locator(selector));
    return Object.values(found)[0];
  }

  async findElements(selector) {
    const found = await this.session('POST', '/elements', locator(selector));
    return found.map((element) => Object.values(element)[0]);
  }

  waitForElement(selector, options) {
    return waitFor(() => this.findElements(selector).then((all) => all[0]), {
      what: typeof selector === 'string' ? selector : selector.xpath,
      ...options,
    });
  }

  // Clicks `element`, with modifier keys (Keys.control, Keys.shift …) held.
  click(element, ...modifiers) {
    if (modifiers.length === 0) return this.session('POST', `/element/${element}/click`, {});
    const idle = (count) => Array.from({ length: count }, () => ({ type: 'pause', duration: 0 }));
    const keys = [
      ...modifiers.map((value) => ({ type: 'keyDown', value })),
      ...idle(3),
      ...modifiers.map((value) => ({ type: 'keyUp', value })),
    ];
    const pointer = [
      ...idle(modifiers.length),
      { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': element }, x: 0, y: 0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
      ...idle(modifiers.length),
    ];
    return this.session('POST', '/actions', {
      actions: [
        { type: 'key', id: 'keyboard', actions: keys },
        { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: pointer },
      ],
    });
  }

  typeInto(element, text) {
    return this.session('POST', `/element/${element}/value`, { text });
  }

  clear(element) {
    return this.session('POST', `/element/${element}/clear`, {});
  }

  attribute(element, name) {
    return this.session('GET', `/element/${element}/attribute/${name}`);
  }

  // Types `text` key by key into whatever has the focus, which may move
  // between keys.
  typeKeys(text) {
    const actions = [...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
    return this.session('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  textOf(element) {
    return this.session('GET', `/element/${element}/text`);
  }

  // Presses keys together and releases them in reverse, e.g.
  // pressKeys(Keys.control, Keys.shift, 'k').
  pressKeys(...keys) {
    const actions = [
      ...keys.map((value) => ({ type: 'keyDown', value })),
      ...keys.toReversed().map((value) => ({ type: 'keyUp', value })),
    ];
    return this.session('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  windowHandles() {
    return this.session('GET', '/window/handles');
  }

  // The kiosk process and the WebKit processes it started.
  async processes() {
    const [kiosk] = this.kioskPid ? [this.kioskPid] : await childrenOf(this.driver.pid);
    return kiosk ? processTree(kiosk) : [];
  }

  // Ends an attached driver and leaves the kiosk running: its session may
  // have died with a web process, and ending a session can end the kiosk.
  detach() {
    return stopProcess(this.driver, 'SIGKILL');
  }

  // Ends the session (the driver ends the kiosk) and the driver, and waits
  // until the kiosk's processes are gone.
  async quit() {
    const pids = (await this.processes()).map((p) => p.pid);
    if (this.sessionId) await this.session('DELETE').catch(() => {});
    this.sessionId = null;
    await stopProcess(this.driver);
    const alive = () => pids.filter((pid) => existsSync(`/proc/${pid}`));
    await waitFor(() => alive().length === 0, { timeout: 10000, what: 'the kiosk to end' }).catch(() => {
      for (const pid of alive()) process.kill(pid, 'SIGKILL');
    });
  }

  // A new kiosk process on the same data and temporary directories.
  async restart() {
    await this.quit();
    return Kiosk.start(this.options);
  }
}

/**
 * A kiosk the test starts itself, as the kiosk session does, with WebKit's
 * inspector server on a port of its own. A WebDriver session stops answering
 * for good once the web process it drives ends, even after a reload, and
 * ending it can take the kiosk down; so tests that end WebKit's processes
 * read the page through drivers attached to the running kiosk (`attach()`,
 * again after each end) and type into the window as a scanner does (`scan`).
 */
export class KioskProcess {
  static async launch({ display, dataHome, tmpDir, binary = kioskBinary(), env = {} }) {
    await Promise.all([dataHome, tmpDir].map((dir) => mkdir(dir, { recursive: true })));
    const options = { display, dataHome, tmpDir, binary, env };
    const inspectorPort = await freePort();
    const child = await launch(binary, ['--automation'], {
      env: { ...kioskEnvironment(options), WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
      stdio: ['ignore', 'pipe', 'pipe'],
    }, 'the kiosk build');
    return new KioskProcess(options, child, inspectorPort);
  }

  constructor(options, child, inspectorPort) {
    this.options = options;
    this.child = child;
    this.inspectorPort = inspectorPort;
    this.output = '';
    this.session = null;
    child.stdout.on('data', (chunk) => (this.output += chunk));
    child.stderr.on('data', (chunk) => (this.output += chunk));
  }

  get pid() {
    return this.child.pid;
  }

  get running() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  // A fresh session on the page shown now; the previous driver is ended.
  // The window takes the keyboard focus, as a driver that starts the kiosk
  // gives it. One attempt: after a failed one, no later session answers.
  async attach() {
    await this.session?.detach();
    this.session = null;
    this.session = await Kiosk.attach(this);
    await this.xdotool(['windowfocus', '--sync']);
    return this.session;
  }

  // Runs xdotool on the kiosk's window (the first of `args` acts on it).
  async xdotool(args) {
    const all = ['search', '--sync', '--onlyvisible', '--pid', String(this.pid), '--class', 'ledrona-kiosk', ...args];
    const run = await launch('xdotool', all, { env: { ...process.env, DISPLAY: this.options.display }, stdio: 'ignore' }, 'xdotool');
    const status = await new Promise((done) => run.once('exit', done));
    if (status !== 0) throw new Error(`xdotool ${all.join(' ')} ended with ${status}`);
  }

  // The windows of the kiosk's class shown on its display: the main window,
  // and any menu or dialog it has opened.
  async shownWindows() {
    const search = await launch('xdotool', ['search', '--onlyvisible', '--class', 'ledrona-kiosk'], {
      env: { ...process.env, DISPLAY: this.options.display },
      stdio: ['ignore', 'pipe', 'ignore'],
    }, 'xdotool');
    let found = '';
    search.stdout.on('data', (chunk) => (found += chunk));
    await new Promise((done) => search.once('close', done));
    return found.split('\n').filter(Boolean);
  }

  // The pid of the kiosk's WebKit process named `name` (as /proc shows it:
  // 'WebKitWebProces', 'WebKitNetworkPr'), waiting for one to run.
  processNamed(name) {
    return waitFor(async () => (await processTree(this.pid)).find((p) => p.name === name)?.pid, { what: `a ${name}` });
  }

  // Keys typed through the X server into the window, which has the focus
  // since attach(), as a keyboard-wedge scanner types them: the code, then
  // Enter (its carriage return: "type" takes every argument as text).
  scan(code) {
    return this.xdotool(['type', '--delay', '8', `${code}\r`]);
  }

  // Ends the kiosk with `signal` and waits until its processes are gone.
  async stop(signal = 'SIGTERM') {
    const pids = (await processTree(this.pid)).map((p) => p.pid);
    await this.session?.detach();
    this.session = null;
    await stopProcess(this.child, signal);
    const alive = () => pids.filter((pid) => existsSync(`/proc/${pid}`));
    await waitFor(() => alive().length === 0, { timeout: 10000, what: 'the kiosk to end' }).catch(() => {
      for (const pid of alive()) process.kill(pid, 'SIGKILL');
    });
  }

  // The session's restart of a kiosk that died: a new process on the same
  // data and temporary directories.
  async relaunch() {
    if (this.running) await this.stop('SIGKILL');
    return KioskProcess.launch(this.options);
  }
}
