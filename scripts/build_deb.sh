#!/usr/bin/env bash
# Builds the Debian package as a distribution would: a Release build of SOURCE in BUILD with
# Debian's compiler and linker flags, every hardening feature on, the program in /usr/games, then
# CPack. Prints the package's path. Further arguments go to CMake (./test.sh's check adds
# -DKALDREON_WERROR=ON; a packager's build leaves warnings as warnings).
#   scripts/build_deb.sh SOURCE BUILD [CMAKE_ARGS...]
set -euo pipefail
source_dir="$1" build="$2"
shift 2
# Runs a command quietly, showing what it said only when it fails.
quiet() {
  local said
  said="$("$@" 2>&1)" || { printf '%s\n' "$said" >&2; return 1; }
}
# The flags go on the command line, not the environment, so that a second run configures as the
# first did.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
quiet cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_BINDIR=games -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" "$@"
quiet cmake --build "$build" -j"$(nproc)" --target kaldreon
rm -rf "$build/package"
(cd "$build" && quiet cpack -G DEB)
ls "$build"/package/*.deb
