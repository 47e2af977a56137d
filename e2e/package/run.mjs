// Tests of the Debian package that `cmake --build <tree> --target package`
// made in LEDRONA_PACKAGE_DIR (default build-package), a release tree. The
// test build in LEDRONA_BUILD_DIR serves as the counter-example of a build
// that must not be packaged.
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runSuite } from '../run-suite.mjs';

runSuite(dirname(fileURLToPath(import.meta.url)));
