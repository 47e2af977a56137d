// Labels printed from the real kiosk window on a real CUPS queue: the print
// dialog's direct path, the label image CUPS receives (its pixel size at 300 dpi
// and its QR code), the copies in one job, and a queue that does not exist.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { labelToolsScript } from '../browser/label-tools.mjs';
import { decodeQr, newCompletedJobs, pngSize, queueJobs } from './cups-jobs.mjs';
import { Kiosk, makeKioskDirs, repoRoot, startDisplay, waitFor, withText } from './harness.mjs';

const run = promisify(execFile);

// A queue of its own, so other print tests on the machine never share its jobs.
const QUEUE = 'LedronaLabels';

describe('labels from the kiosk window on CUPS', () => {
  let display;
  let dirs;
  let kiosk;

  before(async () => {
    await run('sh', [join(repoRoot, 'tools/test-support/cups-test-queue.sh'), QUEUE]);
    display = await startDisplay();
    dirs = await makeKioskDirs();
    kiosk = await Kiosk.start({ display: display.display, ...dirs });
    await kiosk.waitForElement('#root > *', { timeout: 20000 });
    await kiosk.execute(await labelToolsScript());
  });

  after(async () => {
    await kiosk?.quit();
    await display?.stop();
    await dirs?.remove();
  });

  async function openDialog(target, printerName) {
    await kiosk.execute('document.getElementById("label-tools-dialog")?.remove(); window.labelTools.dialogState.closeRequests = 0;');
    await kiosk.execute(
      'window.labelTools.openPrintDialog(arguments[0], { printerName: arguments[1], labelWidthMm: 90, labelHeightMm: 29 });',
      target,
      printerName,
    );
    await kiosk.waitForElement('[data-testid="label-preview"]');
  }

  test('a direct print from the print dialog reaches the queue as one job of the 300 dpi label', async () => {
    const uuid = '6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b';
    const before = await queueJobs(QUEUE, 'all');
    await openDialog({ uuid, name: 'Perceuse', code: 'PER-001', type: 'item' }, QUEUE);
    await kiosk.waitForElement(withText('p', `Imprimante : ${QUEUE} — 90 × 29 mm`));

    const copies = await kiosk.findElement('#print-copies');
    await kiosk.clear(copies);
    await kiosk.typeInto(copies, '2');
    await kiosk.click(await kiosk.waitForElement(withText('button', 'Imprimer 2 étiquettes')));
    await kiosk.waitForElement(withText('button', 'Envoyé !'), { timeout: 30000 });
    await waitFor(() => kiosk.execute('return window.labelTools.dialogState.closeRequests === 1'), {
      what: 'the dialog to ask to close',
    });
    // The queue was found: no red printer line.
    assert.deepEqual(await kiosk.findElements('[role=status]'), []);

    const [job] = await newCompletedJobs(QUEUE, before, 1);
    assert.match(job.attributes, /job-state \(enum\) = completed/);
    assert.match(job.attributes, /copies \(integer\) = 2/);
    assert.match(job.attributes, /media \(keyword\) = 29x90mm/);
    assert.match(job.attributes, /document-name-supplied .* = label_\d+\.png/);
    assert.deepEqual(await pngSize(job.document), [1063, 343]);
    assert.equal(await decodeQr(job.document), `LDR:1:i:${uuid}\n`);
  });

  test('a 50 x 50 mm label prints in portrait at 591 x 591 pixels, its copies in one job', async () => {
    const uuid = '0e8f6a52-7b1c-4d3e-9f20-a1b2c3d4e5f6';
    const before = await queueJobs(QUEUE, 'all');
    await kiosk.evaluate(
      `const qrDataUrl = await window.labelTools.makeQrDataUrl('LDR:1:c:' + args[0]);
       await window.labelTools.printLabelSilent({ qrDataUrl, name: 'Alice', code: '', widthMm: 50, heightMm: 50,
         labelType: 'renter', printerName: args[1], copies: 3 });`,
      uuid,
      QUEUE,
    );
    const [job] = await newCompletedJobs(QUEUE, before, 1);
    assert.match(job.attributes, /copies \(integer\) = 3/);
    assert.match(job.attributes, /media \(keyword\) = 50x50mm/);
    assert.deepEqual(await pngSize(job.document), [591, 591]);
    assert.equal(await decodeQr(job.document), `LDR:1:c:${uuid}\n`);
  });

  test("a queue CUPS does not know: the printer line turns red and printing shows lp's failure", async () => {
    const before = await queueJobs(QUEUE, 'all');
    await openDialog({ uuid: '6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b', name: 'Perceuse', code: '', type: 'item' }, 'NoSuchLedronaQueue');
    const line = await kiosk.waitForElement('[role=status]');
    assert.match(await kiosk.textOf(line), /n'est pas dans la liste de CUPS/);

    await kiosk.click(await kiosk.findElement(withText('button', 'Imprimer')));
    const alert = await kiosk.waitForElement('[role=alert]', { timeout: 30000 });
    assert.match(await kiosk.textOf(alert), /^Print failed \(exit status: 1\): .*lp: .*does not exist/s);
    assert.equal(await kiosk.execute('return window.labelTools.dialogState.closeRequests'), 0);
    assert.deepEqual([...(await queueJobs(QUEUE, 'all'))].filter((job) => !before.has(job)), []);
  });
});
