#!/usr/bin/env bash
# Builds a release from the committed tree (HEAD, as `git archive` gives it, so nothing
# uncommitted or ignored gets in) into dist/out/: the source tarball, the Debian package and the
# browser site as a zip with its precompressed files, named by the version `kaldreon --version`
# prints, and their SHA-256 sums in SHA256SUMS.
#   scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
scripts/setup.sh --release
git diff --quiet HEAD -- || { echo "release: the tree has uncommitted changes; commit them first" >&2; exit 1; }

work="$root/build-release"
rm -rf "$work"
mkdir -p "$work/source"
git archive --format=tar HEAD | tar -x -C "$work/source"

deb="$(scripts/build_deb.sh "$work/source" "$work/native")"
said="$("$work/native/kaldreon" --version)"
version="${said#kaldreon }"
[[ "$said" = "kaldreon $version" && "$version" =~ ^[0-9][0-9A-Za-z.+~-]*$ ]] ||
  { echo "release: the program's version line is '$said'" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "release: the package is not $version" >&2; exit 1; }

# Debian's Emscripten finds its JavaScript optimizer's parser (acorn) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S "$work/source" -B "$work/web" -DCMAKE_BUILD_TYPE=Release >/dev/null 2>&1 ||
  { echo "release: the browser build does not configure (emcmake cmake -S . -B build-web)" >&2; exit 1; }
cmake --build "$work/web" -j"$(nproc)" >/dev/null
site="$work/web/site"
[ -f "$site/index.html" ] || { echo "release: the browser build made no site" >&2; exit 1; }
# A static host serves the precompressed copy beside each file; where the build made none, gzip
# makes it, the original kept.
find "$site" -type f ! -name '*.gz' ! -name '*.br' ! -name '*.png' ! -name '*.zip' -print0 |
  while IFS= read -r -d '' f; do [ -f "$f.gz" ] || gzip -9 -k -n "$f"; done

out="$root/dist/out"
rm -rf "$out"
mkdir -p "$out"
git archive --format=tar.gz --prefix="kaldreon-$version/" -o "$out/kaldreon-$version.tar.gz" HEAD
cp "$deb" "$out/"
web="kaldreon-$version-web"
mv "$site" "$work/$web"
(cd "$work" && zip -q -r -X "$out/$web.zip" "$web")
(cd "$out" && sha256sum -- *.tar.gz *.deb *.zip >SHA256SUMS)
echo "release $version in dist/out/:"
for f in "$out"/*; do printf '  %9s  %s\n' "$(stat -c %s "$f")" "$(basename "$f")"; done
