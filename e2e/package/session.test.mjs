// The unpacked kiosk and its session recipe on an X display of their own.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { launch, makeKioskDirs, startDisplay, stopProcess, waitFor } from '../window/harness.mjs';
import { run, unpack } from './deb.mjs';

const title = 'Ledrona Kiosk';
let unpacked;

before(() => {
  unpacked = unpack();
});
after(() => unpacked?.remove());

// Runs `command` with a kiosk's environment on `display`; the packaged
// executable is found on PATH first, as /usr/bin would be.
async function startOnDisplay(display, dirs, command, args = []) {
  const child = await launch(command, args, {
    env: {
      PATH: `${unpacked.path('usr/bin')}:${process.env.PATH}`,
      HOME: dirs.root,
      DISPLAY: display,
      XDG_DATA_HOME: dirs.dataHome,
      TMPDIR: dirs.tmpDir,
      NO_AT_BRIDGE: '1',
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  }, 'ledrona-kiosk');
  let log = '';
  child.stderr.on('data', (chunk) => (log += chunk));
  return { child, log: () => log };
}

function x11(display, command, args, debianPackage) {
  return run(command, args, { debianPackage, env: { ...process.env, DISPLAY: display } });
}

// The id of the visible kiosk window, or null.
function kioskWindow(display) {
  const { status, stdout } = x11(display, 'xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], 'xdotool');
  return status === 0 ? stdout.trim().split('\n')[0] : null;
}

async function waitForKioskWindow(display, kiosk) {
  return waitFor(() => kioskWindow(display), { timeout: 60_000, what: `the window "${title}"` }).catch((error) => {
    throw new Error(`${error.message}\n--- kiosk output ---\n${kiosk.log()}`);
  });
}

// The keys a stock evilwm closes a window with, or switches away from it.
// The pointer goes onto the window first: evilwm's focus follows it.
function pressWindowManagerKeys(display, window) {
  x11(display, 'xdotool', ['mousemove', '--window', window, '640', '400'], 'xdotool');
  for (const keys of ['alt+Tab', 'ctrl+alt+Escape']) x11(display, 'xdotool', ['key', keys], 'xdotool');
}

function running(child) {
  return child.exitCode === null && child.signalCode === null;
}

async function withDisplay(options, body) {
  const display = await startDisplay(options);
  const dirs = await makeKioskDirs();
  try {
    await body(display.display, dirs);
  } finally {
    await display.stop();
    await dirs.remove();
  }
}

test('the unpacked kiosk opens its window, which a stock window manager can close', async () => {
  await withDisplay({}, async (display, dirs) => {
    const kiosk = await startOnDisplay(display, dirs, unpacked.path('usr/bin/ledrona-kiosk'));
    try {
      const window = await waitForKioskWindow(display, kiosk);
      const info = x11(display, 'xwininfo', ['-id', window], 'x11-utils').stdout;
      assert.match(info, /Map State: IsViewable/);
      assert.match(info, /Width: 1280\s+Height: 800/);
      // What the session recipe must prevent, shown to happen without it.
      pressWindowManagerKeys(display, window);
      await waitFor(() => !running(kiosk.child), { timeout: 15_000, what: 'the kiosk to close' });
    } finally {
      await stopProcess(kiosk.child);
    }
  });
});

test('the unit file passes systemd-analyze and runs the packaged session', () => {
  const unit = unpacked.path('usr/share/ledrona-kiosk/ledrona-kiosk-session.service');
  const verify = run('systemd-analyze', ['verify', unit], { debianPackage: 'systemd' });
  assert.equal(verify.status, 0, verify.output);
  const execStart = readFileSync(unit, 'utf8').match(/^ExecStart=(\S+) (\S+)/m);
  assert.deepEqual(execStart?.slice(1), ['/usr/bin/xinit', '/usr/share/ledrona-kiosk/kiosk-session']);
});

// The X server as the unit starts it (-noreset: settings made by the
// session's short-lived first clients outlive them).
test('the kiosk session keeps the screen awake and leaves no key that closes or leaves the kiosk', async () => {
  await withDisplay({ windowManager: false, serverArgs: ['-noreset'] }, async (display, dirs) => {
    // The keys' symbols: Ctrl+Alt+F1… give XF86Switch_VT_1…, Ctrl+Alt+Backspace
    // Terminate_Server.
    const keySymbols = () =>
      x11(display, 'xkbcomp', ['-xkb', display, '-'], 'x11-xkb-utils').stdout.split(/^xkb_symbols/m)[1];
    const serverKeys = /XF86Switch_VT_\d+|Terminate_Server/;
    assert.match(keySymbols(), serverKeys, 'the stock keymap has them');
    const session = await startOnDisplay(display, dirs, unpacked.path('usr/share/ledrona-kiosk/kiosk-session'));
    try {
      const window = await waitForKioskWindow(display, session);
      const wm = x11(display, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], 'x11-utils').stdout;
      assert.match(wm, /window id/, 'the session runs a window manager');
      const saver = x11(display, 'xset', ['q'], 'x11-xserver-utils').stdout;
      assert.match(saver, /prefer blanking:\s+no/);
      assert.match(saver, /timeout:\s+0\s/);
      assert.doesNotMatch(keySymbols(), serverKeys);
      pressWindowManagerKeys(display, window);
      // The stock window manager closes it well within this time (test above).
      await sleep(3000);
      assert.ok(running(session.child), `the session ended: ${session.log()}`);
      assert.ok(kioskWindow(display), 'the kiosk window is gone');
    } finally {
      await stopProcess(session.child);
    }
  });
});
