// Runs the kiosk-window tests with node's test runner and the spec reporter
// (tools/run-tests.mjs reads its summary); exits non-zero on any failure.
// The kiosk comes from LEDRONA_BUILD_DIR (default build-test), a tree
// configured with -DLEDRONA_TEST_BUILD=ON.
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { run } from 'node:test';
import { spec } from 'node:test/reporters';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const files = readdirSync(here)
  .filter((name) => name.endsWith('.test.mjs'))
  .map((name) => join(here, name));

let failed = false;
const stream = run({ files, concurrency: 1 });
stream.on('test:fail', () => {
  failed = true;
});
stream.on('end', () => {
  process.exitCode = failed ? 1 : 0;
});
stream.compose(spec).pipe(process.stdout);
