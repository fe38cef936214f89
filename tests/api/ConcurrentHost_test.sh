#!/usr/bin/env bash
# The driver in a multi-threaded host, through iODBC and pemberix.so on the
# private cluster: 32 threads connecting at once see what a lone connect sees
# (a read-only DSN refuses every INSERT; a DSN in both scopes reaches the
# same database); 32 threads each on its own locale connect at once without
# a hang (the ctest timeout finds one); a connect to a server that never answers ends by its login
# timeout and holds up no other; failing statements leave one failure's
# records and no growth. scripts/test.sh runs it under ThreadSanitizer too.
# ctest-fixture: postgres
# ctest-timeout: 600
set -euo pipefail

: "${MORVANEX_DRIVER_PATH:?MORVANEX_DRIVER_PATH not set}"
: "${MORVANEX_PEMBERIX_PATH:?MORVANEX_PEMBERIX_PATH not set}"
# shellcheck source=/dev/null
source "$MORVANEX_SOURCE_DIR/scripts/odbc-sandbox.sh"
set -a
# shellcheck source=/dev/null
source "${MORVANEX_PG_DIR:?}/env"
set +a
client=$MORVANEX_BINARY_DIR/tests/tools/odbc_thread_client
sql=$MORVANEX_BINARY_DIR/tests/tools/odbc_sql_client
fail() { echo "FAIL: $*" >&2; exit 1; }

other=morvanex_conc_other  # the user scope's MXBOTH reaches it
psql -X -q -c "CREATE DATABASE $other" 2>/dev/null ||
  [ -n "$(psql -X -At -c "SELECT 1 FROM pg_database WHERE datname = '$other'")" ] ||
  fail "no database $other"
sandbox_create
table=conc_ro_$$
locales=$(mktemp -d)
trap '"$sql" "DSN=MX" "DROP TABLE $table" >/dev/null 2>&1; rm -rf "$locales"; sandbox_destroy' EXIT
sandbox_add_driver "Vorlan Tarvex" "Driver=$MORVANEX_DRIVER_PATH"
adapted=("$MORVANEX_PEMBERIX_PATH" "Username=$PGUSER")
server=("Servername=$PGHOST" "Port=$PGPORT")
sandbox_add_dsn Adapted "${adapted[@]}" "${server[@]}" "Database=$PGDATABASE"
sandbox_add_dsn AdaptedOther "${adapted[@]}" "${server[@]}" "Database=$other"
sandbox_add_dsn MX "Vorlan Tarvex" "DriverDSN=Adapted"
sandbox_add_dsn MXRO "Vorlan Tarvex" "DriverDSN=Adapted" "ReadOnly=Yes"
sandbox_add_dsn MXBOTH "Vorlan Tarvex" "DriverDSN=AdaptedOther"
sandbox_add_dsn --system MXBOTH "Vorlan Tarvex" "DriverDSN=Adapted"
"$sql" "DSN=MX" "CREATE TABLE $table (n int)" >/dev/null || fail "no table $table"

# What a lone connect sees, 32 threads of 3 connects each see every time.
at_once() {
  local lone many
  lone=$("$client" connects 1 1 1 "DSN=$1" "$2") && [ "$lone" = "$3" ] || fail "lone $1: $lone"
  many=$("$client" connects 32 3 1 "DSN=$1" "$2") || fail "$1: $many"
  [ "$many" = "$(sed 's/^1 /96 /' <<<"$lone")" ] || fail "$1 at once: $many"
}
at_once MXRO "INSERT INTO $table VALUES (1)" \
  "1 refused 1 42000 [Vorlan][PostgreSQL] Data modification not allowed. Data source is read-only."
at_once MXBOTH "SELECT current_database()" "1 ran $PGDATABASE"
at_once MX "SELECT count(*) FROM $table" "1 ran 0"  # nothing was written

# Threads whose first conversions in their own charsets load converters while
# the first connects load the drivers, in fresh processes each time.
charsets=(ISO-8859-1 ISO-8859-2 ISO-8859-5 ISO-8859-9 ISO-8859-15 CP1251 CP1252 KOI8-R)
for charset in "${charsets[@]}"; do
  localedef -i en_US -f "$charset" "$locales/en_US.$charset" 2>/dev/null ||
    [ -d "$locales/en_US.$charset" ] || fail "no locale en_US.$charset"
done
names=()
for ((t = 0; t < 32; ++t)); do names+=("en_US.${charsets[t % 8]}"); done
for run in 1 2 3 4 5 6 7 8; do
  many=$("$client" locales "$locales" 20 "DSN=MX" "SELECT count(*) FROM $table" "${names[@]}") &&
    [ "$many" = "640 ran 0" ] || fail "locales, run $run: $many"
done

# A listener that accepts and never answers, on a port nobody else holds.
for port in $(shuf -i 20000-60000 -n 20); do
  sandbox_add_dsn "Stalled$port" "${adapted[@]}" "Servername=127.0.0.1" "Port=$port" \
    "Database=$PGDATABASE"
  sandbox_add_dsn "MXSTALL$port" "Vorlan Tarvex" "DriverDSN=Stalled$port"
  status=0
  # A login timeout long enough that the healthy connect ends first however
  # busy the machine; without it the stalled one would never end.
  stall=$(timeout 120 "$client" stall "$port" 15 "DSN=MXSTALL$port" "DSN=MX") || status=$?
  [ "$status" = 3 ] || break
done
[ "$status" = 0 ] || fail "stall: $stall"
for line in "1 healthy connected first" "1 stalled connect ended" "1 failed 08001 "; do
  grep -qF -- "$line" <<<"$stall" || fail "no '$line' in: $stall"
done

# One record a failure, however many came before; no growth over the last half
# (the sanitizer's quarantine would count freed memory as grown).
failures=$(ASAN_OPTIONS=${ASAN_OPTIONS:-}:quarantine_size_mb=0 \
  "$client" connects 1 1 40000 "DSN=MX" "SELECT * FROM conc_no_such_table")
[[ $failures =~ ^1\ growth-kb\ -?([0-9]+)$'\n'40000\ refused\ 1\ 42P01\  ]] &&
  ((BASH_REMATCH[1] < 2048)) || fail "40,000 failing statements: $failures"
echo ok
