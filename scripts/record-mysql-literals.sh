#!/usr/bin/env bash
# Records what a MySQL-compatible server answers for each string literal of
# tests/adapter/data/mysql_literals.tsv (SELECT HEX(literal), in the sql_mode
# of the row's third column when it has one) and rewrites the file's second
# column. Run by hand, on a private server that scripts/mariadb-server.sh
# starts and stops (the packages come from scripts/install-deps.sh). The
# test suite only reads the recorded file.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
table=$here/tests/adapter/data/mysql_literals.tsv
work=$(mktemp -d "${TMPDIR:-/tmp}/record-mysql-literals.XXXXXX")
export MORVANEX_MARIADB_DIR=$work/server

cleanup() {
  bash "$here/scripts/mariadb-server.sh" stop >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

bash "$here/scripts/mariadb-server.sh" start >&2
# shellcheck source=/dev/null
source "$MORVANEX_MARIADB_DIR/env"

hex_of() {
  local literal=$1 mode=$2 set=""
  if [ -n "$mode" ]; then set="SET SQL_MODE='$mode';"; fi
  mariadb --no-defaults --socket="$MORVANEX_MARIADB_SOCKET" -u "$MORVANEX_MARIADB_USER" \
    --batch --skip-column-names --default-character-set=utf8mb4 -e "$set SELECT HEX($literal)"
}

out=$work/table.tsv
while IFS= read -r line; do
  if [ -z "$line" ] || [ "${line:0:1}" = "#" ]; then
    printf '%s\n' "$line" >>"$out"
    continue
  fi
  # Split by hand: read would merge an empty column into the next.
  literal=${line%%$'\t'*}
  rest=${line#"$literal"}
  rest=${rest#$'\t'}
  mode=""
  if [[ $rest == *$'\t'* ]]; then mode=${rest#*$'\t'}; fi
  hex=$(hex_of "$literal" "$mode")
  printf '%s\t%s%s\n' "$literal" "$hex" "${mode:+$'\t'$mode}" >>"$out"
done <"$table"
cp "$out" "$table"
cat "$table"
