#!/usr/bin/env bash
# Installs what is missing, builds the kiosk and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target ledrona-kiosk
exec build/ledrona-kiosk
