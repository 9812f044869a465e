#!/usr/bin/env bash
# Checks the game as a distribution takes it: the Debian package's Release build with warnings
# as errors (scripts/build_deb.sh, in build-package/), the AppStream metainfo and the desktop
# entry validated, lintian on the package (no errors, no warnings), the one version in the
# program, the package and the metainfo, and the package installed into a scratch root and
# removed again: the program runs from there, keeps its table in the player's directory, and
# nothing it installed is left behind.
#   scripts/package_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="build-package"
fail() {
  echo "package check: $*" >&2
  exit 1
}
# Runs a command quietly, showing what it said only when it fails.
quiet() {
  local said
  said="$("$@" 2>&1)" || { printf '%s\n' "$said" >&2; return 1; }
}

deb="$(scripts/build_deb.sh . "$build" -DKALDREON_WERROR=ON)"
metainfo="$(ls "$build"/dist/*.metainfo.xml)"
appstreamcli validate --no-net --strict "$metainfo" >/dev/null ||
  { appstreamcli validate --no-net --strict "$metainfo"; fail "the metainfo does not validate"; }
desktop="$(ls dist/*.desktop)"
# desktop-file-validate exits 0 on a warning: any word from it is a failure.
said="$(desktop-file-validate "$desktop" 2>&1)" || true
[ -z "$said" ] || fail "$desktop: $said"

# Infos are left to be read; an error or a warning fails.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
  fail "lintian found errors or warnings in $deb"

version="$(dpkg-deb -f "$deb" Version)"
said="$("$build"/kaldreon --version)"
[ "$said" = "kaldreon $version" ] || fail "the program says '$said', the package is $version"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"

# A scratch root with a dpkg database of its own: the package's dependencies are the host's, so
# they are not checked there, and the installed program runs on the host's libraries.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg_root=(dpkg --root="$root" --log=/dev/null --force-not-root --force-depends)
quiet "${dpkg_root[@]}" -i "$deb"
installed="$root/usr/games/kaldreon"
[ -x "$installed" ] || fail "no /usr/games/kaldreon after dpkg -i"
[ "$("$installed" --version)" = "kaldreon $version" ] || fail "the installed program says another version"
# The installed game finds its content beside itself and seeds the player's own table from it.
printf 'at 300 key Space tap\nat 2000 end\n' >"$scratch/short.txt"
mkdir -p "$scratch/home"
HOME="$scratch/home" XDG_DATA_HOME="$scratch/xdg" XDG_CONFIG_HOME="$scratch/config" \
  "$installed" --headless --seed 3 --script "$scratch/short.txt" >/dev/null ||
  fail "the installed program did not play"
cmp -s "$scratch/xdg/kaldreon/KALDREON.SCO" "$root/usr/share/kaldreon/KALDREON.SCO" ||
  fail "the player's table was not seeded from the installed one"
# What a software centre reads of the install: the metainfo with its desktop entry and icon.
quiet appstreamcli validate-tree --no-net --strict "$root" || fail "the installed metainfo does not validate"
# Every file of the package is installed, and dpkg -r takes every one away again.
files_in="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)"
for f in $files_in; do [ -f "$root/$f" ] || fail "dpkg -i left out /$f"; done
quiet "${dpkg_root[@]}" -r kaldreon
left="$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)"
[ -z "$left" ] || fail "dpkg -r left: $left"

# The package's dependencies, against this machine's own database (nothing is changed).
if [ "$(id -u)" -eq 0 ]; then
  quiet dpkg --dry-run -i "$deb" || fail "this machine cannot take the package's dependencies"
fi
echo "package check: $(basename "$deb") ($(stat -c %s "$deb") bytes), $(wc -w <<<"$files_in") files," \
  "the program $(stat -c %s "$build/kaldreon") bytes built, $(dpkg-deb --fsys-tarfile "$deb" |
    tar -xO ./usr/games/kaldreon | wc -c) bytes installed"
