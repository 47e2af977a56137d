// Runs every *.test.mjs of a folder with node's test runner, one file at a
// time (each starts its own browser or kiosk, and the machine is small), and
// prints node's usual summary, which tools/run-tests.mjs reads. Exits
// non-zero when a test fails.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { run } from 'node:test';
import { spec } from 'node:test/reporters';

// The cap per file only ends a file that hangs: a file of many screens takes
// minutes on a loaded machine, and its tests keep their own waits.
export function runSuite(folder, { timeout = 600_000 } = {}) {
  const files = readdirSync(folder)
    .filter((name) => name.endsWith('.test.mjs'))
    .sort()
    .map((name) => join(folder, name));
  const stream = run({ files, concurrency: 1, timeout });
  stream.on('test:fail', () => {
    process.exitCode = 1;
  });
  stream.compose(spec).pipe(process.stdout);
}
