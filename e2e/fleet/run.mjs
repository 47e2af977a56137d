// The fleet simulation's short run (bench/fleet-replay.mjs): kiosks in worker
// threads of this process against the HTTPS stand-in. Needs no build tree.
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runSuite } from '../run-suite.mjs';

runSuite(dirname(fileURLToPath(import.meta.url)));
