#!/usr/bin/env bash
# The MySQL face answers as a MySQL-compatible server does: a generated
# corpus of MySQL statements (every escape, "..." strings, backquoted names,
# every comment form, executable comment bodies, control characters, NULs,
# markers, non-ASCII text) in the default mode, NO_BACKSLASH_ESCAPES and
# ANSI_QUOTES, put to the private MariaDB and to the face on the private
# PostgreSQL cluster, through the wide and the narrow build. The face gives
# the server's rows or refuses the statement; a value that escapes its
# literal runs escaped_sql(), which the source records, and fails the test
# (tests/tools/mysql_diff_client.cpp).
# ctest-fixture: postgres mariadb
# ctest-timeout: 300
set -euo pipefail

: "${MORVANEX_DRIVER_PATH:?MORVANEX_DRIVER_PATH not set}"
: "${MORVANEX_PEMBERIX_PATH:?MORVANEX_PEMBERIX_PATH not set}"
: "${MORVANEX_PG_DIR:?MORVANEX_PG_DIR not set}"
: "${MORVANEX_MARIADB_DIR:?MORVANEX_MARIADB_DIR not set}"
# shellcheck source=/dev/null
source "$MORVANEX_SOURCE_DIR/scripts/odbc-sandbox.sh"
# shellcheck source=/dev/null
source "$MORVANEX_PG_DIR/env"
# shellcheck source=/dev/null
source "$MORVANEX_MARIADB_DIR/env"

client=$MORVANEX_BINARY_DIR/tests/tools/mysql_diff_client
[ -x "$client" ] || { echo "FAIL: $client not built (libmariadb-dev missing?)" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }

database=mysqldiff_$$
pg() {
  psql -X -q -v ON_ERROR_STOP=1 -h "$PGHOST" -p "$PGPORT" -U "$PGUSER" "$@"
}
maria() {
  mariadb --no-defaults --socket="$MORVANEX_MARIADB_SOCKET" -u "$MORVANEX_MARIADB_USER" \
    --default-character-set=utf8mb4 "$@"
}

cleanup() {
  sandbox_destroy
  pg -d "$PGDATABASE" -c "DROP DATABASE IF EXISTS $database" >/dev/null 2>&1 || true
  maria -e "DROP DATABASE IF EXISTS $database" >/dev/null 2>&1 || true
}
sandbox_create
trap cleanup EXIT

# The same rows on both sides; escaped_sql() records each call.
rows="INSERT INTO t VALUES (1, 'alice'), (2, 'bob'), (3, 'it''s')"
pg -d "$PGDATABASE" -c "CREATE DATABASE $database" >/dev/null
pg -d "$database" >/dev/null <<SQL || fail "no tables in PostgreSQL"
CREATE TABLE t (id int, name text);
$rows;
CREATE TABLE leaks (q text);
CREATE FUNCTION escaped_sql() RETURNS boolean LANGUAGE plpgsql AS
  \$\$BEGIN INSERT INTO leaks VALUES (current_query()); RETURN true; END\$\$;
SQL
maria >/dev/null <<SQL || fail "no tables in MariaDB"
CREATE DATABASE $database;
USE $database;
CREATE TABLE t (id int, name varchar(100));
$rows;
CREATE TABLE leaks (n int);
DELIMITER //
CREATE FUNCTION escaped_sql() RETURNS int MODIFIES SQL DATA
  BEGIN INSERT INTO leaks VALUES (1); RETURN 1; END//
SQL

sandbox_add_dsn Adapted "$MORVANEX_PEMBERIX_PATH" "Servername=$PGHOST" "Port=$PGPORT" \
  "Database=$database" "Username=$PGUSER"
status=0
for library in "$MORVANEX_DRIVER_PATH" "$MORVANEX_DRIVER_A_PATH"; do
  name=$(basename "$library")
  sandbox_add_driver "$name" "Driver=$library"
  sandbox_add_dsn "MX$name" "$name" "DriverDSN=Adapted"
  calls=()
  if grep -q ' SQLExecDirectW$' <<<"$(nm -D --defined-only "$library")"; then calls=(-w); fi
  echo "== $name"
  LC_ALL=C.UTF-8 "$client" "${calls[@]}" "$MORVANEX_MARIADB_SOCKET" "$MORVANEX_MARIADB_USER" \
    "$database" "DSN=MX$name" || status=1
done
if [ "$status" != 0 ]; then
  echo "What the source received and ran escaped_sql() for:"
  pg -d "$database" -At -c "SELECT q FROM leaks"
  fail "the face answered otherwise than MariaDB (lines above)"
fi
echo ok
