// Renter badges in the real kiosk window against the HTTPS stand-in: a badge
// and two tools typed through the X keyboard as a wedge scanner types them, a
// team's badges printed on a real CUPS queue, and a badge found in the local
// catalogue (a real SQLite file) while the service is down.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { decodeQr, newCompletedJobs, pngSize, queueJobs } from './cups-jobs.mjs';
import { Keys, repoRoot, startKioskOnStandIn, waitFor, withText } from './harness.mjs';

const run = promisify(execFile);

const TOKEN = 'badges-token';
// A queue of its own, so other print tests on the machine never share its jobs.
const QUEUE = 'LedronaBadges';
const RENTER_FIELD = 'input[aria-label="Nom ou prénom du bénévole"]';

// X key names of the punctuation in the codes typed here; letters and digits
// name themselves. The codes are typed in lower case with ";" separators (as a
// scanner on another keyboard layout may), which need no Shift: on a loaded
// machine every Shift xdotool adds can come a second late.
const KEYSYMS = { ';': 'semicolon', '-': 'minus' };

/**
 * Types `code` and Return on the X display with the XTEST extension, as a
 * keyboard-wedge scanner does, into the kiosk window (focused first). One
 * "key" command for all of them: "type" would send its line feed as a key of
 * its own, not as Return.
 */
function typeOnX(display, code) {
  const keys = [...code].map((char) => KEYSYMS[char] ?? char);
  return run(
    'xdotool',
    ['search', '--sync', '--onlyvisible', '--name', '^Ledrona Kiosk$', 'windowfocus', '--sync', '%1', 'key', '--delay', '8', ...keys, 'Return'],
    { env: { ...process.env, DISPLAY: display } },
  ).catch((error) => {
    throw new Error(`xdotool (Debian package xdotool): ${error.message}`);
  });
}

describe('renter badges in the kiosk window', () => {
  let counter;
  let kiosk;

  before(async () => {
    await run('sh', [join(repoRoot, 'tools/test-support/cups-test-queue.sh'), QUEUE]);
    counter = await startKioskOnStandIn({
      token: TOKEN,
      fixture: 'team-badges',
      // xdotool's keys cross the X server and WebKit's processes: on a loaded machine they can be far further apart than a scanner's.
      settings: { scannerTimeoutMs: 2000, printer: { name: QUEUE } },
    });
    ({ kiosk } = counter);
    await kiosk.waitForPath('/cockpit', { timeout: 20000 });
  });

  after(() => counter?.stop());

  const movementsOf = async (renter) =>
    (await counter.standIn.call('GET', '/api/v1/movements')).data.filter((m) => m.renter?.name === renter);
  const basketHeading = (lines) => ({ xpath: `//h3[starts-with(normalize-space(), "Panier (${lines})")]` });
  const inDialog = (button) => ({ xpath: `//*[@role="dialog"]${withText('button', button).xpath}` });
  const selectedRenter = (name) => ({ xpath: `//header[.//button[normalize-space()="Changer"]]//span[normalize-space()="${name}"]` });

  // The picker's field has the focus at start and after each posting; the dialogs give it back to their button.
  const focusRenterField = async () => {
    await waitFor(() => kiosk.execute('return document.querySelector(\'[role="dialog"]\') === null'), { what: 'no dialog' });
    await kiosk.waitForElement(RENTER_FIELD);
    await kiosk.execute(`document.querySelector('${RENTER_FIELD}').focus()`);
  };

  test('a badge typed into the renter field, then two tools: one movement for that renter', async () => {
    await focusRenterField();
    // Chloé is not among the recent renters: the service finds her by her uuid.
    await typeOnX(counter.display.display, 'ldr;1;c;renter-12');
    await kiosk.waitForElement(selectedRenter('Chloé Montage'));
    await typeOnX(counter.display.display, 'itm-tlk-002');
    await kiosk.waitForElement(basketHeading(1));
    await typeOnX(counter.display.display, 'itm-mag-001');
    await kiosk.waitForElement(basketHeading(2));

    await kiosk.click(await kiosk.findElement(withText('button', "✓ VALIDER L'EMPRUNT")));
    await kiosk.waitForElement({ xpath: '//button[.//span[normalize-space()="Emprunt validé !"]]' });
    await kiosk.pressKeys(Keys.enter);
    await kiosk.waitForElement(RENTER_FIELD);
    const made = await movementsOf('Chloé Montage');
    assert.deepEqual(
      made.map((m) => [m.kind, m.lines.map((l) => [l.name, l.quantity])]),
      [['rental', [['Talkie festival', 1], ['Caisse magasin', 1]]]],
    );
  });

  test("a team's three badges printed in one go: three renter labels on the queue", { timeout: 120_000 }, async () => {
    const jobsBefore = await queueJobs(QUEUE, 'all');
    await kiosk.click(await kiosk.waitForElement(withText('button', 'Lot')));
    await kiosk.click(await kiosk.waitForElement(inDialog('Bénévoles')));
    // Looked for in the dialog only, whatever the cockpit shows beneath it.
    await kiosk.click(await kiosk.waitForElement(inDialog('Montage')));
    await kiosk.click(await kiosk.waitForElement(inDialog('Tout sélectionner (3)'), { timeout: 20000 }));
    await kiosk.click(await kiosk.waitForElement(inDialog('Imprimer 3 étiquettes')));
    await kiosk.waitForElement(inDialog('Envoyé !'), { timeout: 60000 });

    const jobs = await newCompletedJobs(QUEUE, jobsBefore, 3);
    const labels = [];
    for (const job of jobs) {
      assert.match(job.attributes, /job-state \(enum\) = completed/);
      labels.push([await pngSize(job.document), await decodeQr(job.document)]);
    }
    assert.deepEqual(labels, ['renter-10', 'renter-11', 'renter-12'].map((uuid) => [[1063, 343], `LDR:1:c:${uuid}\n`]));
  });

  test('through an outage a badge seen before is found in the local catalogue; an unknown one is refused', async () => {
    await focusRenterField();
    await counter.standIn.stop();
    await typeOnX(counter.display.display, 'ldr;1;c;renter-404');
    const refusal = await kiosk.waitForElement({ xpath: '//*[@role="alert"][contains(., "Badge inconnu sur ce kiosque : cherchez le nom")]' });
    assert.ok(refusal);
    await kiosk.execute(`document.querySelector('${RENTER_FIELD}')?.blur()`);
    await typeOnX(counter.display.display, 'ldr;1;c;renter-12');
    await kiosk.waitForElement(selectedRenter('Chloé Montage'));
  });
});
