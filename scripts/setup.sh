#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing (through sudo when not root).
#   scripts/setup.sh          what the game needs to build and run
#   scripts/setup.sh --tests  that, and what the tests, benchmarks and checks need as well,
#                             the browser version and its tests included
#   scripts/setup.sh --web    what the browser version needs to build (Emscripten, Node.js)
#   scripts/setup.sh --release  what scripts/release.sh needs: the browser version's tools and
#                             the Debian package's (dpkg-dev for its dependencies, zip)
set -euo pipefail
packages=(cmake g++ make pkg-config python3 libsdl2-dev libcli11-dev libstb-dev
  # The online board: the HTTP library (the game's --submit and its offer after a game, and the
  # board's server), the recording's digest, and the board's two databases.
  libcpp-httplib-dev libssl-dev libsqlite3-dev libpq-dev)
web=(emscripten)
# CPack's Debian package finds its dependencies with dpkg-shlibdeps and file; the site is zipped.
release=(dpkg-dev file zip)
case "${1:-}" in
  --tests) packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang-format "${web[@]}" chromium
    # The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
    clang libclang-rt-14-dev
    # The real-window test and tools/measure: an X server of its own, real X input, pictures of it
    # (and the first of them told by the server itself, XDamage).
    xvfb xdotool x11-apps libx11-dev libxtst-dev libxdamage-dev
    # The window unfocused: a window manager of its own, and its close request (wmctrl).
    openbox wmctrl
    # The package check: the package, its metainfo and desktop entry validated.
    "${release[@]}" lintian appstream desktop-file-utils
    # The online board's tests: a real PostgreSQL cluster, and the page's validator.
    postgresql tidy) ;;
  --web) packages+=("${web[@]}") ;;
  --release) packages+=("${web[@]}" "${release[@]}") ;;
esac
# Node.js and npm may come from elsewhere than Debian (NodeSource's nodejs carries npm itself):
# only a missing command asks for Debian's package.
if [ "${1:-}" = "--tests" ] || [ "${1:-}" = "--web" ] || [ "${1:-}" = "--release" ]; then
  command -v node >/dev/null || packages+=(nodejs)
  [ "${1:-}" = "--tests" ] && { command -v npm >/dev/null || packages+=(npm); }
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
