#!/usr/bin/env bash
# The driver in a multi-threaded host, through iODBC and pemberix.so on the
# private PostgreSQL cluster: 32 threads connecting at once read their DSN
# as a lone connect does (a read-only DSN refuses every INSERT, a DSN named
# in both scopes reaches the database a lone connect reaches); a connect to
# a server that never answers ends by its login timeout and holds up no
# other thread's connect; failing statements on one handle leave one
# failure's records and no growth. scripts/test.sh runs it again under
# ThreadSanitizer.
# ctest-fixture: postgres
# ctest-timeout: 600
set -euo pipefail

: "${MORVANEX_DRIVER_PATH:?MORVANEX_DRIVER_PATH not set}"
: "${MORVANEX_PEMBERIX_PATH:?MORVANEX_PEMBERIX_PATH not set}"
: "${MORVANEX_PG_DIR:?MORVANEX_PG_DIR not set}"
# shellcheck source=/dev/null
source "$MORVANEX_SOURCE_DIR/scripts/odbc-sandbox.sh"
sandbox_create
trap sandbox_destroy EXIT
set -a
# shellcheck source=/dev/null
source "$MORVANEX_PG_DIR/env"
set +a

client=$MORVANEX_BINARY_DIR/tests/tools/odbc_thread_client
sql=$MORVANEX_BINARY_DIR/tests/tools/odbc_sql_client
[ -x "$client" ] || { echo "FAIL: $client not built" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }

expect_in() {
  local what=$1 text=$2 pattern=$3
  grep -qF -- "$pattern" <<<"$text" || fail "$what: no '$pattern' in:
$text"
}

# A second database, the one the user scope's DSN names.
other=morvanex_conc_other
if [ -z "$(psql -X -At -c "SELECT 1 FROM pg_database WHERE datname = '$other'")" ]; then
  psql -X -q -c "CREATE DATABASE $other" 2>/dev/null ||
    [ -n "$(psql -X -At -c "SELECT 1 FROM pg_database WHERE datname = '$other'")" ] ||
    fail "cannot create $other"
fi

sandbox_add_driver "Vorlan Tarvex" "Driver=$MORVANEX_DRIVER_PATH"
adapted=("Servername=$PGHOST" "Port=$PGPORT" "Username=$PGUSER")
sandbox_add_dsn Adapted "$MORVANEX_PEMBERIX_PATH" "${adapted[@]}" "Database=$PGDATABASE"
sandbox_add_dsn AdaptedOther "$MORVANEX_PEMBERIX_PATH" "${adapted[@]}" "Database=$other"
sandbox_add_dsn MX "Vorlan Tarvex" "DriverDSN=Adapted"
sandbox_add_dsn MXRO "Vorlan Tarvex" "DriverDSN=Adapted" "ReadOnly=Yes"
sandbox_add_dsn MXBOTH "Vorlan Tarvex" "DriverDSN=AdaptedOther"
sandbox_add_dsn --system MXBOTH "Vorlan Tarvex" "DriverDSN=Adapted"

table=conc_ro_$$
"$sql" "DSN=MX" "CREATE TABLE $table (n int)" >/dev/null || fail "no table $table"
cleanup() {
  "$sql" "DSN=MX" "DROP TABLE $table" >/dev/null 2>&1 || true
  sandbox_destroy
}
trap cleanup EXIT

# Each case: DSN, statement, the lone connect's answer as a pattern, and
# what 32 threads of 3 connects each must all see.
lone_database=$("$client" connects 1 1 "DSN=MXBOTH" "SELECT current_database()")
expect_in "lone MXBOTH" "$lone_database" "ran=1"
database=$(sed -n 's/^value \(.*\) x1$/\1/p' <<<"$lone_database")
[ -n "$database" ] || fail "lone MXBOTH reached no database: $lone_database"
while IFS='|' read -r dsn statement expected; do
  lone=$("$client" connects 1 1 "DSN=$dsn" "$statement")
  expect_in "lone $dsn" "$lone" "$expected"
  output=$("$client" connects 32 3 "DSN=$dsn" "$statement") || fail "$dsn: $output"
  expect_in "$dsn at once" "$output" "$(sed 's/=1 /=96 /g; s/=1$/=96/; s/x1$/x96/' <<<"$expected")"
  [ "$(grep -c '^value \|^error ' <<<"$output")" = 1 ] || fail "$dsn: more than one answer: $output"
done <<EOF
MXRO|INSERT INTO $table VALUES (1)|connected=1 failed=0 ran=0 refused=1
MXBOTH|SELECT current_database()|connected=1 failed=0 ran=1 refused=0
MX|SELECT 42|connected=1 failed=0 ran=1 refused=0
EOF
rows=$("$sql" "DSN=MX" "SELECT count(*) FROM $table" 2>&1)
grep -qE '^ *0 *$' <<<"$rows" || fail "a read-only connect wrote rows: $rows"

# A listener that accepts and never answers, on a port nobody else holds.
for port in $(shuf -i 20000-60000 -n 20); do
  sandbox_add_dsn "Stalled$port" "$MORVANEX_PEMBERIX_PATH" "Servername=127.0.0.1" \
    "Port=$port" "Database=$PGDATABASE" "Username=$PGUSER"
  sandbox_add_dsn "MXSTALL$port" "Vorlan Tarvex" "DriverDSN=Stalled$port"
  status=0
  output=$(timeout 120 "$client" stall "$port" 5 "DSN=MXSTALL$port" "DSN=MX" 2>&1) || status=$?
  [ "$status" = 3 ] || break
done
[ "$status" = 0 ] || fail "stall: $output"
expect_in "healthy beside a stalled connect" "$output" "healthy rc=0 first=1"
expect_in "stalled connect" "$output" "stalled rc=-1 seconds="
seconds=$(sed -n 's/^stalled rc=-1 seconds=\([0-9]*\).*/\1/p' <<<"$output")
[ "$seconds" -lt 30 ] || fail "the login timeout of 5 s ended the connect after $seconds s"

output=$("$client" failures "DSN=MX" 40000 "SELECT * FROM conc_no_such_table") ||
  fail "failures: $output"
expect_in "failures" "$output" "succeeded=0 most-records=1 "
growth=$(sed -n 's/.*second-half-kb=\(-*[0-9]*\).*/\1/p' <<<"$output")
[ "$growth" -lt 2048 ] || fail "20,000 failing statements grew the process by $growth kB"
echo ok
