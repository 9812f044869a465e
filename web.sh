#!/usr/bin/env bash
# Builds the browser version into build-web/ and serves it on http://127.0.0.1:8000 with a small
# server of its own (web/serve.py: the build's gzipped files with Content-Encoding: gzip); any
# static file host serves build-web/site/ as well. On a fresh Debian machine it first installs
# Emscripten (through sudo when you are not root). --build-only builds and stops there.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh --web
# Debian's Emscripten finds its JavaScript optimizer's parser (acorn) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if [ ! -f build-web/CMakeCache.txt ]; then
  emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build-web -j"$(nproc)"
[ "${1:-}" = "--build-only" ] && exit 0
exec python3 web/serve.py build-web/site "${KALDREON_PORT:-8000}"
