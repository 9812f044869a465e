#!/usr/bin/env bash
# Builds the game and starts it on the shipped content in data/, keeping the high-score table in
# the player's own data directory (as the installed game does), so the clone stays as it was.
# Extra arguments go to the game (for example ./play.sh --hercules, or ./play.sh --help; with
# --data DIR the game plays DIR instead, table and all). Needs nothing of the tests.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
# A fresh build directory leaves the tests out; one that ./test.sh made keeps them.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build build -j"$(nproc)" --target kaldreon
for arg in "$@"; do
  case "$arg" in --data | --data=*) exec build/kaldreon "$@" ;; esac
done
exec build/kaldreon --content data "$@"
