#!/usr/bin/env bash
# Builds everything and runs every test: once on a normal build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the run), then checks the shipped content.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKALDREON_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs" --target kaldreon-tests kaldreon
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

if [ -x build/kaldreon-check ]; then
  build/kaldreon-check data
fi
echo "All tests passed."
