// A full disk under the kiosk's data directory, for real: a small file system
// mounted there (tests run as root in CI) and filled up. Storing a write
// offline then fails with the usual notice and the basket stays; what was
// queued before stays whole; the kiosk goes on; once space is back, the same
// basket is stored and everything is delivered once, without a restart.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdir, open, rm } from 'node:fs/promises';
import { join } from 'node:path';

import {
  basketHeading,
  Keys,
  Kiosk,
  makeKioskDirs,
  pickRenter,
  queueSql,
  RENTER_FIELD,
  startDisplay,
  startTrustedStandIn,
  waitFor,
  withText,
  writeProvisioning,
} from './harness.mjs';

const TOKEN = 'disk-token';
// Room for the web view's storage and the two databases, little more.
const FILE_SYSTEM_SIZE = '6m';

// Mounts a small tmpfs on `dir`; the reason it cannot, or null.
function mountSmallFileSystem(dir) {
  if (process.getuid?.() !== 0) return 'mounting a file system needs root';
  const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${FILE_SYSTEM_SIZE},mode=0700`, 'ledrona-disk-full', dir], { encoding: 'utf8' });
  return mounted.status === 0 ? null : `mount failed: ${(mounted.stderr || mounted.error?.message || '').trim()}`;
}

// Writes `file` until the file system refuses more.
async function fillUp(file) {
  const handle = await open(file, 'w');
  const chunk = Buffer.alloc(64 * 1024, 1);
  try {
    for (;;) await handle.write(chunk);
  } catch (error) {
    if (error.code !== 'ENOSPC') throw error;
  } finally {
    await handle.close().catch(() => {});
  }
}

describe('a full disk under the kiosk', () => {
  let display;
  let dirs;
  let standIn;
  let kiosk;
  let cannotMount = null;
  let mounted = false;

  before(async () => {
    [display, dirs, standIn] = await Promise.all([startDisplay(), makeKioskDirs(), startTrustedStandIn({ token: TOKEN })]);
    await mkdir(dirs.dataHome, { recursive: true });
    cannotMount = mountSmallFileSystem(dirs.dataHome);
    mounted = cannotMount === null;
  });

  after(async () => {
    await kiosk?.quit();
    if (mounted) spawnSync('umount', [dirs.dataHome]);
    await Promise.all([standIn?.stop(), display?.stop()]);
    await dirs?.remove();
  });

  const ledger = async () => (await standIn.call('GET', '/__stand-in/faults')).ledger;
  // What a queued write is; its status moves with every replay tried during the outage.
  const rows = () => queueSql(kiosk, 'sql_select', 'SELECT id, data FROM request_queue ORDER BY timestamp');
  const confirm = async () => kiosk.click(await kiosk.findElement(withText('button', "✓ VALIDER L'EMPRUNT")));

  async function scan(code) {
    await kiosk.execute('document.activeElement?.blur()');
    await kiosk.typeKeys(`${code}${Keys.enter}`);
  }

  async function basketFor(renter, code) {
    await pickRenter(kiosk, renter);
    await scan(code);
    await kiosk.waitForElement(basketHeading(1));
  }

  async function queuedOffline() {
    await kiosk.waitForElement({ xpath: '//button[.//span[normalize-space()="Emprunt validé (hors ligne) !"]]' }, { timeout: 30_000 });
    await kiosk.pressKeys(Keys.enter);
  }

  test('storing fails with the notice and keeps the basket; nothing queued is lost; space back, all is delivered once', { timeout: 300_000 }, async (t) => {
    if (cannotMount) {
      t.skip(`cannot put a small file system under the data directory: ${cannotMount}`);
      return;
    }
    await writeProvisioning(dirs, {
      version: 1, apiBaseUrl: `https://localhost:${standIn.port}/api/v1`, apiToken: TOKEN, scannerTimeoutMs: 1000,
    });
    kiosk = await Kiosk.start({ display: display.display, ...dirs });
    await kiosk.waitForPath('/cockpit');
    await kiosk.waitForElement('[role="tab"][data-mode="rental"]');

    // Both teams seen online: the local catalogue finds them through the outage.
    await kiosk.typeInto(await kiosk.waitForElement(RENTER_FIELD), 'equipe');
    await kiosk.waitForElement({ xpath: '//li[@role="option"]//button[contains(normalize-space(), "Equipe Scene")]' });
    await kiosk.clear(await kiosk.findElement(RENTER_FIELD));

    // One write queued while the service is out, before the disk fills.
    await standIn.call('POST', '/__stand-in/outage', { ms: 600_000 });
    await basketFor('Equipe Cuisine', 'ITM-TLK-002');
    await confirm();
    await queuedOffline();
    const queued = await rows();
    assert.equal(queued.length, 1);

    const filler = join(dirs.dataHome, 'filler');
    await fillUp(filler);
    await basketFor('Equipe Scene', 'ITM-MAG-001');
    await confirm();
    await kiosk.waitForElement(withText('p', "Impossible d'enregistrer l'emprunt"), { timeout: 30_000 });
    // The basket and its renter stay, ready for another try; the queue is as it was.
    await kiosk.waitForElement(basketHeading(1));
    assert.equal((await kiosk.findElements(withText('button', 'Changer'))).length, 1);
    assert.deepEqual(await rows(), queued);
    // The kiosk goes on: the next scan lands.
    await scan('ITM-TLK-002');
    await kiosk.waitForElement(basketHeading(2));

    await rm(filler);
    await confirm();
    await queuedOffline();
    assert.equal((await rows()).length, 2);

    await standIn.call('DELETE', '/__stand-in/outage');
    await waitFor(async () => (await rows()).length === 0, { timeout: 60_000, what: 'the queue to be delivered' });
    const movements = (await ledger()).filter((entry) => entry.path === '/kiosk/movements');
    assert.deepEqual(movements.map((entry) => entry.body.renter_id).sort(), [2, 3]);
    assert.equal(new Set(movements.map((entry) => entry.key)).size, 2);
  });
});
