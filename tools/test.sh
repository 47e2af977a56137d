#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and runs every suite.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDRONA_TEST_BUILD=ON
cmake --build build-test -j"$(nproc)"
node tools/run-tests.mjs build-test
