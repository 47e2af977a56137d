// End-to-end tests of the built application in Debian's Chromium: the test
// build tree's dist/ (LEDRONA_BUILD_DIR), else the one of `npm run build`.
// Builds nothing; starts its own static server, browser and HTTPS stand-in.
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runSuite } from '../run-suite.mjs';

runSuite(dirname(fileURLToPath(import.meta.url)));
