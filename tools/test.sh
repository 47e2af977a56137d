#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and the Debian
# package (from a release tree: a test build is never packaged), and runs
# every suite.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDRONA_TEST_BUILD=ON
cmake --build build-test -j"$(nproc)"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DLEDRONA_TEST_BUILD=OFF
cmake --build build-package -j"$(nproc)" --target package
node tools/run-tests.mjs build-test build-package
