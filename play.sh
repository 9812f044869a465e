#!/usr/bin/env bash
# Builds the game and starts it on the shipped content in data/. Extra arguments go to the game
# (for example ./play.sh --hercules, or ./play.sh --help). Needs nothing of the tests.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
# A fresh build directory leaves the tests out; one that ./test.sh made keeps them.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build build -j"$(nproc)" --target kaldreon
exec build/kaldreon --data data "$@"
