#!/usr/bin/env bash
# Builds everything and runs every test: the layering and format checks, a normal build, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run),
# the shipped content through the checker, the Debian package (a Release build) with its metainfo
# and desktop entry; then the proofs from outside: every fuzz target for a bounded time, a short
# soak of whole games, the file-fault table, the real window and its recordings replayed; then the browser version built
# with Emscripten and driven in headless Chromium (skipped, saying so, only where Chromium cannot
# start). Warnings are errors in every build here.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh --tests
jobs="$(nproc)"
# The online board's tests run on a real PostgreSQL cluster of their own (Debian's server, on a
# socket in a temporary directory), torn down however the run ends.
pg_dir="$(mktemp -d /tmp/kaldreon-pg.XXXXXX)"
trap 'scripts/pg_cluster.sh stop "$pg_dir"' EXIT
KALDREON_TEST_POSTGRES="$(scripts/pg_cluster.sh start "$pg_dir")"
export KALDREON_TEST_POSTGRES

python3 scripts/check_layers.py
clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.h')

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKALDREON_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The online board under 50 players at once, short: build/kaldreon-board-load alone sends 2,000.
build/kaldreon-board-load --games 200 --clients 50 --max-seconds 120

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKALDREON_SANITIZE=ON -DBUILD_TESTING=ON -DKALDREON_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$jobs" --target kaldreon-machine-tests kaldreon-desktop-tests kaldreon-host-tests kaldreon-esc-guard-tests kaldreon-sdl-tests kaldreon-tests \
  kaldreon kaldreon-soak-run kaldreon-board kaldreon-board-tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

build/kaldreon-check data
scripts/package_check.sh

scripts/fuzz.sh 20
scripts/soak.py --games 30 --chain 30
scripts/file_faults.py --linked-rounds 10
scripts/window_test.py
scripts/menu_window_test.py
# Two windowed sessions of half a minute, recorded and replayed headless and in a window (long runs
# of it: scripts/replay_soak.py --parallel 3 --sessions 2 --seconds 600).
scripts/replay_soak.py --parallel 2 --sessions 1 --seconds 30
# Debian's Emscripten finds its JavaScript optimizer's parser (acorn) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DKALDREON_WERROR=ON >/dev/null
cmake --build build-web -j"$jobs"
# puppeteer-core from the lock file; it drives the system's Chromium and downloads no browser.
if [ ! -f tests/web/node_modules/.package-lock.json ] ||
  [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
node tests/web/web_test.js build-web/site build/kaldreon data
node tests/web/menu_test.js build-web/site
echo "All tests passed."
