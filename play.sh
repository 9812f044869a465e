#!/usr/bin/env bash
# Builds the game and starts it on the shipped content in data/. Extra arguments go to the game
# (for example ./play.sh --hercules, or ./play.sh --help).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kaldreon
exec build/kaldreon --data data "$@"
