#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing (through sudo when not root).
#   scripts/setup.sh          what the game needs to build and run
#   scripts/setup.sh --tests  that, and what the tests, benchmarks and checks need as well
set -euo pipefail
packages=(cmake g++ make pkg-config python3 libsdl2-dev libcli11-dev libstb-dev)
if [ "${1:-}" = "--tests" ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang-format)
  # The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
  packages+=(clang libclang-rt-14-dev)
  # The real-window test and tools/measure: an X server of its own, real X input, pictures of it.
  packages+=(xvfb xdotool x11-apps libx11-dev libxtst-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || true
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
