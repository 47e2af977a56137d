// End-to-end tests of the built application (the test build tree's dist/, else the one from `npm run build`) in
// Debian's Chromium. Builds nothing; starts its own static server, browser
// and HTTPS stand-in; exits non-zero when a test fails.
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { run } from 'node:test';
import { spec } from 'node:test/reporters';

const here = dirname(fileURLToPath(import.meta.url));
const files = readdirSync(here)
  .filter((name) => name.endsWith('.test.mjs'))
  .sort()
  .map((name) => join(here, name));

// One file at a time: each starts its own Chromium, and the machine is small.
const stream = run({ files, concurrency: 1, timeout: 180_000 });
stream.on('test:fail', () => {
  process.exitCode = 1;
});
stream.compose(spec).pipe(process.stdout);
