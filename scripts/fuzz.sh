#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan, in build-fuzz/) and runs each on its seed
# corpus in tests/fuzz/corpus/ for a bounded time, all at once; any crash, sanitizer report,
# broken reader promise, leak or hang fails the run. New inputs go to build-fuzz/corpus/<target>,
# what broke to build-fuzz/artifacts/ (rerun it with build-fuzz/tests/fuzz/<target> FILE).
#   scripts/fuzz.sh [SECONDS_EACH]   default 20
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
root="$PWD"
targets=(enemy_data level_file high_scores instructions sprite_sheet input_script replay settings settings_edit play
  submission)

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALDREON_FUZZ=ON \
  -DKALDREON_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target kaldreon-fuzz >/dev/null

# The targets lay their game directories under TMPDIR: memory where there is some.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
mkdir -p build-fuzz/artifacts build-fuzz/logs
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=(-dict="$root/tests/fuzz/$t.dict")
  # Absolute paths: the input-script target runs in its scratch directory.
  "build-fuzz/tests/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$root/build-fuzz/artifacts/$t-" "${dict[@]}" \
    "$root/build-fuzz/corpus/$t" "$root/tests/fuzz/corpus/$t" >"build-fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "build-fuzz/logs/$t.log" | tail -1 || true)"
  runs="$(sed -n 's/^stat::number_of_executed_units: //p' "build-fuzz/logs/$t.log")"
  cov="$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) corp: \([^ ]*\).*/cov \1, features \2, corpus \3/p' \
    <<<"$done_line")"
  printf 'fuzz %-13s %-6s %s inputs, %s\n' "$t" "$status" "${runs:-?}" "${cov:-no stats}"
  if [ "$status" = FAILED ]; then
    grep -E 'ERROR|SUMMARY|expected|==[0-9]+==' "build-fuzz/logs/$t.log" | head -20 || true
    echo "  (whole log: build-fuzz/logs/$t.log)"
  fi
done
exit "$failed"
