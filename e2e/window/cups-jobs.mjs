// The jobs a print test sent to a CUPS test queue: found once CUPS has
// completed them, with the attributes ipptool reports and the document file
// CUPS keeps, and what is in that document.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { repoRoot, waitFor } from './harness.mjs';

const run = promisify(execFile);
const SPOOL = '/var/spool/cups';

/** The ids of the queue's jobs: 'all' or 'completed'. */
export async function queueJobs(queue, which) {
  const { stdout } = await run('lpstat', ['-W', which, '-o', queue]).catch((error) => ({ stdout: error.stdout ?? '' }));
  return new Set([...stdout.matchAll(new RegExp(`^${queue}-(\\d+)\\s`, 'gm'))].map((m) => m[1]));
}

/** Exactly `count` jobs added since `before` (a queueJobs set), in the order sent, each once completed. */
export async function newCompletedJobs(queue, before, count) {
  const added = async () => [...(await queueJobs(queue, 'all'))].filter((job) => !before.has(job));
  const ids = await waitFor(async () => {
    const jobs = await added();
    return jobs.length >= count && jobs;
  }, { what: `${count} new jobs on ${queue}` });
  assert.equal(ids.length, count, `exactly ${count} new jobs`);
  ids.sort((a, b) => Number(a) - Number(b));
  await waitFor(async () => {
    const completed = await queueJobs(queue, 'completed');
    return ids.every((id) => completed.has(id));
  }, { timeout: 30000, what: `jobs ${ids.join(', ')} to complete` });
  return Promise.all(
    ids.map(async (id) => {
      const { stdout: attributes } = await run('ipptool', [
        '-t',
        '-d',
        `job_id=${id}`,
        `ipp://localhost/printers/${queue}`,
        join(repoRoot, 'tools/test-support/cups-job.test'),
      ]);
      return { id, attributes, document: join(SPOOL, `d${id.padStart(5, '0')}-001`) };
    }),
  );
}

/** Width and height from a PNG's header. */
export async function pngSize(path) {
  const bytes = await readFile(path);
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', `${path} is not a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

/** The text of the QR code in a picture. */
export async function decodeQr(path) {
  const { stdout } = await run('zbarimg', ['--raw', '-q', path]);
  return stdout;
}
