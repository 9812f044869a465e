#!/usr/bin/env bash
# A PostgreSQL cluster of its own for the board's tests, from Debian's packages: in a temporary
# directory, on a Unix socket only (no port is opened), torn down after.
#   scripts/pg_cluster.sh start DIR   makes and starts the cluster in DIR (a new, empty directory);
#                                     prints the database's URL
#   scripts/pg_cluster.sh stop DIR    stops it and removes DIR
set -euo pipefail
what="${1:?start or stop}"
dir="${2:?a directory}"

# initdb and pg_ctl are not on PATH in Debian's packages: pg_config knows where they are, else the
# newest version installed.
bindir=""
for candidate in "$(pg_config --bindir 2>/dev/null || true)" $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
  if [ -n "$candidate" ] && [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then
    bindir="$candidate"
    break
  fi
done
[ -n "$bindir" ] || { echo "pg_cluster.sh: no PostgreSQL server installed (scripts/setup.sh --tests)" >&2; exit 1; }

# The server refuses to run as root: as root, it runs as the packages' postgres user.
as=()
if [ "$(id -u)" -eq 0 ]; then as=(runuser -u postgres --); fi

case "$what" in
  start)
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    "${as[@]}" "$bindir/initdb" -D "$dir/data" -A trust -U board -E UTF8 --no-sync >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
      -o "-c listen_addresses='' -k $dir -c fsync=off -c max_connections=200" start >&2 ||
      { cat "$dir/server.log" >&2; exit 1; }
    echo "postgresql://board@/postgres?host=$dir"
    ;;
  stop)
    [ -d "$dir/data" ] && "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -w -s -m fast stop >&2 || true
    rm -rf "$dir"
    ;;
  *) echo "pg_cluster.sh: start or stop" >&2; exit 64 ;;
esac
