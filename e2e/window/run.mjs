// End-to-end tests of the real kiosk window. The kiosk comes from
// LEDRONA_BUILD_DIR (default build-test), a tree configured with
// -DLEDRONA_TEST_BUILD=ON.
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runSuite } from '../run-suite.mjs';

runSuite(dirname(fileURLToPath(import.meta.url)));
