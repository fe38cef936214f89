#!/usr/bin/env bash
# Records what a MySQL-compatible server answers for each string literal of
# tests/adapter/data/mysql_literals.tsv (SELECT HEX(literal)) and rewrites
# the file's second column. Run by hand: it installs mariadb-server when
# missing and runs it on a private data folder and socket, never the
# system's. The test suite only reads the recorded file.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
table=$here/tests/adapter/data/mysql_literals.tsv
work=$(mktemp -d /tmp/record-mysql-literals.XXXXXX)
socket=$work/mysqld.sock
pid=""

cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if ! command -v mariadbd >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mariadb-server >&2
fi

user=$(id -un)
mariadb-install-db --no-defaults --user="$user" --datadir="$work/data" \
  --auth-root-authentication-method=normal >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }
mariadbd --no-defaults --user="$user" --datadir="$work/data" --socket="$socket" \
  --skip-networking --log-error="$work/error.log" &
pid=$!
for _ in $(seq 60); do
  [ -S "$socket" ] && break
  sleep 1
done
[ -S "$socket" ] || { cat "$work/error.log" >&2; exit 1; }

hex_of() {
  mariadb --no-defaults --socket="$socket" -uroot --batch --skip-column-names \
    --default-character-set=utf8mb4 -e "SELECT HEX($1)"
}

out=$work/table.tsv
while IFS= read -r line; do
  if [ -z "$line" ] || [ "${line:0:1}" = "#" ]; then
    printf '%s\n' "$line" >>"$out"
    continue
  fi
  literal=${line%%$'\t'*}
  printf '%s\t%s\n' "$literal" "$(hex_of "$literal")" >>"$out"
done <"$table"
cp "$out" "$table"
cat "$table"
