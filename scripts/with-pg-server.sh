#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL server: initdb into a temporary folder, the server on
# a unix socket there (no TCP listener), as nobody when run by root (the server refuses root). The
# command gets the socket folder in PGHOST and the superuser in PGUSER; the server and its folder go
# when the command ends, whatever its end. Usage: with-pg-server.sh command [args...]
set -euo pipefail
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [[ -z "$bin" || ! -x "$bin/initdb" ]]; then
  echo "with-pg-server: no PostgreSQL server programs on this machine (package postgresql)" >&2
  exit 1
fi
dir=$(mktemp -d /tmp/quorvel-pgbench-XXXXXX)
as=()
if [[ $(id -u) == 0 ]]; then
  chown nobody "$dir"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
stop() {
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
"${as[@]}" "$bin/initdb" -D "$dir/data" -U quorvel -A trust -E UTF8 --no-locale --no-sync >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
  -o "-k $dir -c listen_addresses= -c fsync=off -c full_page_writes=off -c synchronous_commit=off" start >/dev/null
PGHOST="$dir" PGUSER=quorvel "$@"
