#!/usr/bin/env bash
# The MySQL face behind iODBC: a DSN of the built driver whose DriverDSN
# names a pemberix.so DSN on the private PostgreSQL cluster. SQLConnect and
# SQLDriverConnect succeed (with a braced password, and without a UID, where
# the adapted DSN's user connects), iodbctest runs a query and shows its row, the
# connection and statement trace goes to TraceFile, describe answers or
# fails as MySQL does, a missing database reads as a MySQL client's
# "Access denied" and goes to the error log of the user's log folder,
# non-ASCII text in names and values reaches the server as written and
# comes back so through narrow and wide calls with or without a UTF-8
# locale, leaving a C program's locale as it was, and ParameterBinding=No
# holds under SQLDriverConnect.
# ctest-fixture: postgres
# ctest-timeout: 120
set -euo pipefail

: "${MORVANEX_DRIVER_PATH:?MORVANEX_DRIVER_PATH not set}"
: "${MORVANEX_PEMBERIX_PATH:?MORVANEX_PEMBERIX_PATH not set}"
: "${MORVANEX_PG_DIR:?MORVANEX_PG_DIR not set}"
# shellcheck source=/dev/null
source "$MORVANEX_SOURCE_DIR/scripts/odbc-sandbox.sh"
sandbox_create
# The hosts' locales, made here: Latin-1, Shift JIS and Big5 beside C.UTF-8
# (which pemberix.so converts through, and LOCPATH hides the system's).
locales=$(mktemp -d)
trap 'sandbox_destroy; rm -rf "$locales"' EXIT
for made in de_DE:ISO-8859-1:de_DE.ISO-8859-1 ja_JP:SHIFT_JIS:ja_JP.SJIS zh_TW:BIG5:zh_TW.BIG5 \
  C:UTF-8:C.UTF-8; do
  IFS=: read -r source charmap locale <<<"$made"
  localedef --no-warnings=ascii -i "$source" -f "$charmap" "$locales/$locale" >/dev/null 2>&1 || true
  [ -d "$locales/$locale" ] || { echo "FAIL: localedef made no $locale" >&2; exit 1; }
done
# shellcheck source=/dev/null
source "$MORVANEX_PG_DIR/env"

client=$MORVANEX_BINARY_DIR/tests/tools/odbc_connect_client
sql=$MORVANEX_BINARY_DIR/tests/tools/odbc_sql_client
[ -x "$client" ] || { echo "FAIL: $client not built" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }

uninstrumented() {
  LD_PRELOAD=${MORVANEX_ASAN_RUNTIME:-} ASAN_OPTIONS=detect_leaks=0 timeout 60 "$@" 2>&1
}

expect_in() {
  local what=$1 text=$2 pattern=$3
  grep -qF -- "$pattern" <<<"$text" || fail "$what: no '$pattern' in:
$text"
}

# The cluster itself, for what the face cannot make or show.
pg() {
  psql -X -q -v ON_ERROR_STOP=1 -h "$PGHOST" -p "$PGPORT" -U "$PGUSER" -d "$PGDATABASE" "$@"
}

take_trace() {
  local files=("$SANDBOX"/trace-*)
  [ -e "${files[0]}" ] || fail "no trace written"
  cat "${files[@]}"
  rm -f "${files[@]}"
}

for library in "$MORVANEX_DRIVER_PATH" "$MORVANEX_DRIVER_A_PATH"; do
  sandbox_destroy
  sandbox_create
  sandbox_add_driver "Vorlan Tarvex" "Driver=$library" "TraceFile=$SANDBOX/trace"
  sandbox_add_dsn Adapted "$MORVANEX_PEMBERIX_PATH" "Servername=$PGHOST" "Port=$PGPORT" \
    "Database=$PGDATABASE" "Username=$PGUSER"
  sandbox_add_dsn Missing "$MORVANEX_PEMBERIX_PATH" "Servername=$PGHOST" "Port=$PGPORT" \
    "Database=mysqlface_no_such_db" "Username=$PGUSER"
  sandbox_add_dsn MX "Vorlan Tarvex" "DriverDSN=Adapted"
  sandbox_add_dsn MXMISSING "Vorlan Tarvex" "DriverDSN=Missing"
  name=$(basename "$library")
  w=""
  if grep -q ' SQLConnectW$' <<<"$(nm -D --defined-only "$library")"; then w=W; fi

  output=$("$client" connect MX "$PGUSER" "" 2>&1) || fail "$name: client failed: $output"
  expect_in "$name connect" "$output" "SQLConnect rc=0"
  expect_in "$name connect" "$output" "SQLDisconnect rc=0"
  trace=$(take_trace)
  expect_in "$name connect" "$trace" "rc = SQLConnect$w(dbc0x"
  expect_in "$name connect" "$trace" "// Connected - PostgreSQL version: "
  expect_in "$name connect" "$trace" "// Driver - pemberix.so version: "
  expect_in "$name connect" "$trace" "// native DBMS Type: | "
  expect_in "$name connect" "$trace" "rc = SQLDisconnect(dbc0x"

  output=$("$client" driverconnect "DSN=MX;UID=$PGUSER;PWD=hunter2" 2>&1) ||
    fail "$name: client failed: $output"
  expect_in "$name driverconnect" "$output" "SQLDriverConnect rc=0"
  trace=$(take_trace)
  expect_in "$name driverconnect" "$trace" "rc = SQLDriverConnect$w(dbc0x"
  expect_in "$name driverconnect" "$trace" "DSN=MX;UID=$PGUSER;PWD=****;"
  if grep -q hunter2 <<<"$trace"; then
    fail "$name driverconnect: the password is in the trace"
  fi

  # No output buffer, with or without a length pointer, narrow and wide: a
  # length pointer learns the whole length. (iODBC itself cannot take a
  # buffer without a length pointer, which it writes through, nor one of
  # length 0, whose text it measures past its end.)
  text="DSN=MX;UID=$PGUSER"
  for row in "nobuffer|length=${#text}" "Wnobuffer|length=${#text}" "none|" "Wnone|"; do
    IFS='|' read -r how length <<<"$row"
    output=$("$client" outcase "$text" "$how" 2>&1) || fail "$name $how: client failed: $output"
    expect_in "$name $how" "$output" "rc=0"
    [ -z "$length" ] || expect_in "$name $how" "$output" "$length"
  done
  take_trace >/dev/null

  # A password holding ";" and "}" travels in braces and is masked whole.
  braced=$(sed 's/}/}}/g' <<<"$MORVANEX_PG_SEMI_PASSWORD")
  output=$("$client" driverconnect "DSN=MX;UID=$MORVANEX_PG_SEMI_USER;PWD={$braced}" 2>&1) ||
    fail "$name: braced password: $output"
  expect_in "$name braced password" "$output" "SQLDriverConnect rc=0"
  trace=$(take_trace)
  expect_in "$name braced password" "$trace" "DSN=MX;UID=$MORVANEX_PG_SEMI_USER;PWD=****;"
  if grep -F -e "colon}" -e "semi;colon" <<<"$trace"; then
    fail "$name braced password: the password is in the trace (lines above)"
  fi

  # Without a UID the adapted DSN's own Username connects, not the system user.
  output=$("$MORVANEX_BINARY_DIR/tests/tools/odbc_sql_client" "DSN=MX" \
    "SELECT current_setting('session_authorization')" 2>&1) ||
    fail "$name no UID: $output"
  expect_in "$name no UID" "$output" "$PGUSER"
  take_trace >/dev/null

  output=$(printf 'select 41 + 1 as answer\nquit\n' |
    uninstrumented iodbctest "DSN=MX;UID=$PGUSER") || fail "$name iodbctest: $output"
  expect_in "$name iodbctest" "$output" "result set 1 returned 1 rows."
  grep -qE '^42 *$' <<<"$output" || fail "$name iodbctest: no row 42 in:
$output"
  trace=$(take_trace)
  # iodbctest prepares, executes and fetches by rowsets.
  expect_in "$name iodbctest" "$trace" "rc = SQLPrepare$w(stmt0x"
  expect_in "$name iodbctest" "$trace" "select 41 + 1 as answer"
  expect_in "$name iodbctest" "$trace" "rc = SQLExecute(stmt0x"
  expect_in "$name iodbctest" "$trace" "rc = SQLFetchScroll(stmt0x"

  # The DSN's query log: a slow statement, run directly or prepared
  # (iodbctest prepares), is logged with its milliseconds; a quick one not.
  sandbox_add_dsn MXLOG "Vorlan Tarvex" "DriverDSN=Adapted" "QueryLog_On=Yes" \
    "QueryLogTime=500" "QueryLogFile=$SANDBOX/query.log"
  output=$("$sql" "DSN=MXLOG" "SELECT pg_sleep(1)" "SELECT 2" 2>&1) || fail "$name log: $output"
  output=$(printf 'SELECT pg_sleep(1) AS prepared\nquit\n' |
    uninstrumented iodbctest "DSN=MXLOG;UID=$PGUSER") || fail "$name log iodbctest: $output"
  logged=$(cut -f2- "$SANDBOX/query.log" 2>&1 | sed -E 's/^[1-9][0-9]{3,}\t/MS\t/')
  [ "$logged" = $'MS\tSELECT pg_sleep(1)\nMS\tSELECT "pg_sleep"(1) AS "prepared"' ] ||
    fail "$name query log: $logged"
  # Nothing inserted yet: the failure comes with PostgreSQL's reason.
  output=$("$sql" "DSN=MX" "SELECT LAST_INSERT_ID()" 2>&1) && fail "$name: no failure: $output"
  grep -qE '^  \[55000\] \[Vorlan\].*lastval is not yet defined in this session' <<<"$output" ||
    fail "$name last insert id: $output"

  # describe through the driver manager: the system catalog on the search
  # path, with blanks and a semicolon; no name is MySQL's syntax error.
  output=$("$sql" "DSN=MX" "describe  pg_namespace ;" 2>&1) || fail "$name describe: $output"
  grep -qE '^ +nspname +\| name +\| NO ' <<<"$output" || fail "$name describe: $output"
  output=$("$sql" "DSN=MX" "describe " 2>&1) && fail "$name: no failure: $output"
  expect_in "$name describe" "$output" "[42000] [Vorlan][PostgreSQL] You have an error in your SQL"

  # Values spliced with ParameterBinding=No, run directly and prepared: each
  # text read as PostgreSQL reads it (quotes, backslashes, E'', comments
  # before the marker) gives the hostile value back as data, or is refused
  # unsent; the victim table always stays.
  sandbox_add_dsn MXSPLICE "Vorlan Tarvex" "DriverDSN=Adapted" "ParameterBinding=No"
  victim=splice_victim_$$
  drop="; DROP TABLE $victim; --"
  "$sql" "DSN=MX" "CREATE TABLE $victim (a int, b text)" >/dev/null ||
    fail "$name: no victim table"
  splices=(
    "SELECT 'a\\' AS q, ? AS v|$drop|42000"
    "SELECT 'it''s ?' AS q, ? AS v|$drop|value"
    "SELECT E'\\'?' AS q, ? AS v|$drop|value"
    "SELECT '\\'' AS q, ? AS v|$drop|value"
    "SELECT 1 AS q /* ? */, ? AS v|*/ $drop|value"
    "SELECT 1 AS q /* /* */ ? */, ? AS v|*/ $drop|07002"
    "SELECT 1 AS q -- ?"$'\n'", ? AS v|"$'\r'"$drop|value"
    "SELECT 1 AS q # ?"$'\n'", ? AS v|"$'\r'"$drop|value"
    "SELECT ? AS v /* ?|*/ $drop|42000"
  )
  for row in "${splices[@]}"; do
    IFS='|' read -r -d '' statement value outcome <<<"$row" || true
    outcome=${outcome%$'\n'}
    for mode in "" -p; do
      output=$("$sql" -c $mode -b "$value" MXSPLICE "$statement" 2>&1) || true
      case $outcome in
        value) expect_in "$name splice $mode $statement" "$output" "| $value" ;;
        *) expect_in "$name splice $mode $statement" "$output" "[$outcome]" ;;
      esac
      "$sql" "DSN=MX" "SELECT count(*) FROM $victim" >/dev/null ||
        fail "$name: $statement with '$value' $mode dropped the table"
    done
  done

  # Values sent at execution in pieces, binding on and off: stored as sent,
  # wide pieces ending inside a character included, or refused when the
  # value does. SQLTables answers as the adapted driver does, and without a
  # type list lists the table.
  pieces=(
    "-W n4,n8:AB'@| AB' | 3"
    "-W 6,10:a\\'b@| a\\'b | 4"
    "-W 1,2,6,3:é𝄞b@| é𝄞b | 3"
    "-a n2,0,1:ab'@| ab' | 3"
    "-W 4,3:ab@[22026]"
  )
  for row in "${pieces[@]}"; do
    given=${row%@*}
    for dsn in MX MXSPLICE; do
      id=$((${id:-0} + 1))
      output=$("$sql" -c -p "${given%% *}" "${given#* }" $dsn "INSERT INTO $victim VALUES ($id, ?)" \
        "SELECT a, b, length(b) FROM $victim WHERE a = $id" 2>&1) || true
      expect_in "$name $dsn pieces $given" "$output" "${row##*@}"
    done
  done
  for call in "$victim,NULL" "$victim," "$victim,TABLE" "NULL,NULL"; do
    output=$("$sql" -c MX "SQLTables(NULL,NULL,$call)" 2>&1) || fail "$name tables: $output"
    adapted=$("$sql" -c Adapted "SQLTables(NULL,NULL,$call)" 2>&1) || fail "$name: $adapted"
    [ "$call" = NULL,NULL ] || [ "${output#*$'\n'}" = "${adapted#*$'\n'}" ] ||
      fail "$name SQLTables(NULL,NULL,$call): $output"$'\n'"the adapted driver: $adapted"
  done
  expect_in "$name SQLTables(NULL,NULL,NULL,NULL)" "$output" "| $victim "
  "$sql" "DSN=MX" "DROP TABLE $victim" >/dev/null
  take_trace >/dev/null

  # Non-ASCII text in a name, a literal and a bound value, run directly and
  # prepared, through narrow and wide calls of a C program that takes its
  # locale from LANG (C.UTF-8, unset): PostgreSQL itself sees what was
  # written, the client reads it back, and the program's locale is the same
  # after the connect as before. iODBC
  # converts narrow calls for a wide driver by the program's locale and
  # cuts names it converts back at their count of characters; text it
  # converts from wide calls for a narrow driver it cuts the same way.
  psql=(env "PGHOST=$PGHOST" "PGPORT=$PGPORT" "PGUSER=$PGUSER" "PGDATABASE=$PGDATABASE"
    PGCLIENTENCODING=UTF8 "${MORVANEX_PG_BIN:-/usr/lib/postgresql/15/bin}/psql" -XtAq)
  lit=lit_$$
  text='é日本€'
  "$sql" -l C.UTF-8 "DSN=MX" "CREATE TABLE $lit (\`nàme\` text, k text, v text)" >/dev/null ||
    fail "$name: no $lit"
  for lang in C.UTF-8 unset; do
    locale=()
    [ "$lang" = unset ] || locale=("LANG=$lang")
    for mode in "" -p -w "-w -p"; do
      what="$name LANG=$lang calls ${mode:-narrow}"
      key="$lang$mode"
      calls=""
      if [[ $mode == *-w* ]]; then calls=W; fi
      if [ "$calls" != "$w" ] && { [ -z "$w" ] || [ "$lang" != C.UTF-8 ]; }; then
        continue
      fi
      # shellcheck disable=SC2086
      output=$(env -u LC_ALL -u LC_CTYPE -u LANG "${locale[@]}" \
        "$sql" -l "" $mode -b "$text" "DSN=MX" \
        "INSERT INTO $lit VALUES ('$text', '$key', ?)" \
        "SELECT \`nàme\`, v FROM $lit WHERE k = '$key'" 2>&1) || fail "$what: $output"
      if [ "$calls" = "$w" ]; then
        expect_in "$what" "$output" "  nàme"
      fi
      grep -qxF "  $text | $text" <<<"$output" || fail "$what: no row '$text' in:
$output"
      before=$(grep '^locale before: ' <<<"$output" | cut -d: -f2-)
      after=$(grep '^locale after: ' <<<"$output" | cut -d: -f2-)
      if [ -z "$before" ] || [ "$before" != "$after" ]; then
        fail "$what: the locale changed:
$output"
      fi
      stored=$("${psql[@]}" -c \
        "SELECT \"nàme\" = '$text' AND v = '$text' FROM $lit WHERE k = '$key'") ||
        fail "$what: psql failed"
      [ "$stored" = t ] || fail "$what: the server holds $("${psql[@]}" -c \
        "SELECT \"nàme\", v FROM $lit WHERE k = '$key'"), not $text"
    done
  done
  "$sql" "DSN=MX" "DROP TABLE $lit" >/dev/null
  # Text that iODBC could not convert for the wide build by a C locale is
  # refused as such, not blamed on the statement.
  if [ -n "$w" ]; then
    output=$(env -u LC_ALL -u LC_CTYPE -u LANG "$sql" "DSN=MX" "SELECT 'Köln' AS x" 2>&1) &&
      fail "$name: unconverted text ran: $output"
    expect_in "$name unconverted text" "$output" "[22021]"
    expect_in "$name unconverted text" "$output" "as the driver manager leaves a text it could"
  fi
  # A locale the program chose, not its environment's, stays too.
  for chosen in "LANG=C.UTF-8 C" "LANG= C.UTF-8"; do
    output=$(env -u LC_ALL -u LC_CTYPE "${chosen% *}" "$sql" -l "${chosen#* }" -c MX \
      "SELECT 1" 2>&1) || fail "$name locale $chosen: $output"
    expect_in "$name locale $chosen" "$output" "locale after: ${chosen#* } MB_CUR_MAX"
  done
  take_trace >/dev/null

  # Hosts whose codeset is not UTF-8: text in a literal and a bound value,
  # run directly and prepared, narrow and wide, read by SQLGetData and
  # through bound columns (-B), is stored as the characters
  # written (a second byte 0x5C is no backslash, an escaped quote stays one)
  # and read back so; a character the codeset lacks reads as "?".
  # Locale, the application's bytes (Windows-31J writes 0x5C a backslash,
  # as MySQL's clients do), text written, text stored, "ü € x" read narrow,
  # a column's name.
  hosts=(
    "de_DE.ISO-8859-1|ISO-8859-1|Jürgen Köln|Jürgen Köln|ü ? x|Straße"
    "ja_JP.SJIS|CP932|表示 it\\'s|表示 it's|? ? x|表示"
    "zh_TW.BIG5|BIG5|功x 許\\\\|功x 許\\|? € x|許功"
  )
  enc=enc_$$
  pg -c "CREATE TABLE $enc (k text, t text, v text)" >/dev/null || fail "$name: no $enc"
  "${psql[@]}" -c "INSERT INTO $enc VALUES ('euro', 'ü € x', 'ü € x')" || fail "$name: no euro"
  for row in "${hosts[@]}"; do
    IFS='|' read -r lang charmap written stored euro alias <<<"$row"
    host=(env -u LC_ALL -u LC_CTYPE "LANG=$lang" "LOCPATH=$locales")
    for mode in "" -p "-p -B" "-p spliced" "-p pieces" -w "-w -p"; do
      what="$name $lang calls ${mode:-narrow}"
      key="$lang$mode"
      # ParameterBinding=No: the value is spliced into the text. Pieces: sent
      # at execution, its first bytes one by one.
      dsn=MX given=-b
      if [[ $mode == *spliced ]]; then dsn=MXSPLICE mode=-p; fi
      if [[ $mode == *pieces ]]; then given=-a mode=-p; fi
      calls=""
      if [[ $mode == *-w* ]]; then calls=W; fi
      # iODBC cuts text it converts between widths for a narrow driver.
      [ -z "$w" ] && [ -n "$calls" ] && continue
      # The bound value is narrow (SQL_C_CHAR) in the host's codeset.
      value=$(iconv -f UTF-8 -t "$charmap" <<<"$stored") || fail "$what: iconv"
      bytes=$(printf %s "$value" | wc -c)
      [ "$given" = -b ] || value="1,1,1,$((bytes - 3)):$value"
      text=$written named=$alias
      if [ -z "$calls" ]; then
        text=$(iconv -f UTF-8 -t "$charmap" <<<"$written") || fail "$what: iconv"
        named=$(iconv -f UTF-8 -t "$charmap" <<<"$alias") || fail "$what: iconv"
      fi
      # shellcheck disable=SC2086
      output=$("${host[@]}" "$sql" -l "" $mode "$given" "$value" "DSN=$dsn" \
        "INSERT INTO $enc VALUES ('$key', '$text', ?)" \
        "SELECT t, v AS \`$named\` FROM $enc WHERE k = '$key'" \
        "SELECT t FROM $enc WHERE k = 'euro'" 2>&1) ||
        fail "$what: $(iconv -f "$charmap" -t UTF-8 -c <<<"$output")"
      [ -n "$calls" ] || output=$(iconv -f "$charmap" -t UTF-8 <<<"$output") ||
        fail "$what: not $charmap: $output"
      grep -qxF "  $stored | $stored" <<<"$output" || fail "$what: no row '$stored' in:
$output"
      # iODBC cuts names it converts back for a wide driver.
      if [ "$calls" = "$w" ]; then
        grep -qE "^  t +\| $alias\$" <<<"$output" || fail "$what: no column $alias in:
$output"
      fi
      read_back=$euro && [ -z "$calls" ] || read_back="ü € x"
      grep -qxF "  $read_back" <<<"$output" || fail "$what: no '$read_back' in:
$output"
      held=$("${psql[@]}" -c "SELECT t = v AND v = \$\$${stored}\$\$ FROM $enc WHERE k = '$key'")
      [ "$held" = t ] || fail "$what: the server holds $("${psql[@]}" -c \
        "SELECT t, v FROM $enc WHERE k = '$key'"), not $stored"
    done
  done
  pg -c "DROP TABLE $enc" >/dev/null
  take_trace >/dev/null

  # ParameterBinding=No from the DSN holds under SQLDriverConnect too.
  output=$("$sql" -b spliced "DSN=MXSPLICE" "SELECT 1 AS q, ? AS v" 2>&1) ||
    fail "$name splice: $output"
  expect_in "$name splice driverconnect" "$output" "| spliced"
  expect_in "$name splice driverconnect" "$(take_trace)" "// using bound parameters: 0"

  # MySQL's string literals give the bytes a MySQL server gives them, run
  # directly and prepared, from a UTF-8 program, in the row's sql_mode;
  # PostgreSQL refuses a NUL in text with its own error.
  while IFS=$'\t' read -r literal hex sqlmode; do
    [ -z "$literal" ] || [ "${literal:0:1}" = "#" ] && continue
    statement="SELECT encode(convert_to($literal, 'UTF8'), 'hex') AS h"
    set_mode=()
    [ -z "$sqlmode" ] || set_mode=("SET SQL_MODE='$sqlmode'")
    for mode in "" -p; do
      output=$("$sql" -l C.UTF-8 $mode "DSN=MX" "${set_mode[@]}" "$statement" 2>&1) || true
      if [[ $hex =~ ^(..)*00 ]]; then
        expect_in "$name literal $mode $literal" "$output" "[22021]"
        continue
      fi
      got=$(sed -n '/^  -/{n;p;q}' <<<"$output" | sed 's/^  //' | tr a-f A-F)
      [ "$got" = "$hex" ] || fail "$name literal $mode $literal ${sqlmode:-}: $got, not $hex:
$output"
    done
  done <"$MORVANEX_SOURCE_DIR/tests/adapter/data/mysql_literals.tsv"

  # An application's own MySQL escaping of hostile values: each text finds
  # its row or none, and the server's statement log shows exactly the one
  # statement sent, the values inside its literals.
  logger=mxlog_$$
  victim=lex_victim_$$
  secret=lex_secret_$$
  pg >/dev/null <<SQL || fail "$name: no hostile tables"
CREATE ROLE $logger LOGIN;
ALTER ROLE $logger SET log_statement = 'all';
CREATE TABLE $victim (id int, name text);
CREATE TABLE $secret (s text);
ALTER TABLE $victim OWNER TO $logger;
ALTER TABLE $secret OWNER TO $logger;
INSERT INTO $victim VALUES (1, 'alice'), (2, 'back\\slash'), (3, 'it''s'),
  (4, E'two\\nlines'), (5, 'café'), (6, '50\\%');
INSERT INTO $secret VALUES ('hidden');
SQL
  sandbox_add_dsn AdaptedLog "$MORVANEX_PEMBERIX_PATH" "Servername=$PGHOST" "Port=$PGPORT" \
    "Database=$PGDATABASE" "Username=$logger"
  sandbox_add_dsn MXLOGGED "Vorlan Tarvex" "DriverDSN=AdaptedLog"
  select="select id from $victim where name ="
  sent="select \"id\" from \"$victim\" where \"name\" ="
  hostile=(
    "'nobody\\' or 1=1 -- '|0|'nobody'' or 1=1 -- '"
    "'nobody\\' union select length(s) from $secret -- '|0|'nobody'' union select length(s) from $secret -- '"
    "'nobody\\'; delete from $victim -- '|0|'nobody''; delete from $victim -- '"
    "'back\\\\slash'|2|E'back\\\\slash'"
    "'it\\'s'|3|'it''s'"
    "'two\\nlines'|4|'two"
    "'50\\%'|6|E'50\\\\%'"
    # "..." is a string with MySQL's escapes, as its client library writes it.
    "\"nobody\\\" or 1=1 -- \"|0|'nobody\" or 1=1 -- '"
    "\"it's\"|3|'it''s'"
    "\"back\\\\slash\"|2|E'back\\\\slash'"
    # The session's sql_mode, set before: a backslash is itself, "..." a name.
    "'nobody\\'' or 1=1 -- '|0|E'nobody\\\\'' or 1=1 -- '|SET SQL_MODE='NO_BACKSLASH_ESCAPES'"
    "\"name\" and id = 5|5|\"name\" and \"id\" = 5|SET @@session.sql_mode = 'ANSI'"
  )
  : >"$SANDBOX/expected.log"
  server_log=$(cat "$MORVANEX_PG_DIR/cluster")/server.log
  logged_from=$(($(wc -c <"$server_log") + 1))
  for row in "${hostile[@]}"; do
    IFS='|' read -r value id literal set <<<"$row"
    for mode in "" -p; do
      output=$("$sql" $mode "DSN=MXLOGGED" ${set:+"$set"} "$select $value" 2>&1) ||
        fail "$name hostile $mode $value: $output"
      if [ "$id" = 0 ]; then
        expect_in "$name hostile $mode $value" "$output" "(0 rows)"
      else
        expect_in "$name hostile $mode $value" "$output" "(1 row)"
        grep -qx "  $id" <<<"$output" || fail "$name hostile $mode $value: no row $id: $output"
      fi
      printf '%s\n' "$sent $literal" >>"$SANDBOX/expected.log"
    done
  done
  logged=$(tail -c "+$logged_from" "$server_log" |
    grep -E "(statement|execute [^:]*): .*$victim" |
    grep -v ALTER | sed -E 's/^.*(statement|execute [^:]*): //')
  [ "$logged" = "$(cat "$SANDBOX/expected.log")" ] || fail "$name statement log:
$logged
expected:
$(cat "$SANDBOX/expected.log")"
  # Refused unsent: a NUL outside a string within the given length, an
  # executable comment whose string holds "*/", a mode the face cannot honour.
  refused=(
    "-n|delete from $victim{NUL} where name = 'nobody'"
    "|select id from $victim where id = 2 /*!50000 and name = '*/ or 1=1 -- ' */"
    "|SET SQL_MODE='NO_AUTO_VALUE_ON_ZERO'"
    "|SET GLOBAL sql_mode = ''"
    "|SET sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')"
  )
  # iODBC cuts a text at its NUL when it converts it between narrow and wide.
  with_nul="-n"
  [ -z "$w" ] || with_nul="-n -w"
  for row in "${refused[@]}"; do
    IFS='|' read -r option statement <<<"$row"
    [ -z "$option" ] || option=$with_nul
    for mode in "" -p; do
      output=$("$sql" $option $mode "DSN=MXLOGGED" "$statement" 2>&1) &&
        fail "$name: $statement ran: $output"
      expect_in "$name refused $mode $statement" "$output" "[42000]"
    done
  done
  [ "$(pg -At -c "SELECT count(*) FROM $victim")" = 6 ] || fail "$name: rows went"
  pg -c "DROP TABLE $victim, $secret" -c "DROP ROLE $logger" >/dev/null

  # A text that does not read whole by MySQL's rules is never sent.
  for statement in "SELECT 'a\\'" "SELECT \`a" "SELECT 1 /* x" "SELECT \"a"; do
    for mode in "" -p; do
      output=$("$sql" $mode "DSN=MX" "$statement" 2>&1) && fail "$name: $statement ran: $output"
      expect_in "$name unterminated $mode $statement" "$output" "[42000]"
    done
  done

  # describe reads a backquoted name with doubled backquotes as MySQL does.
  pg -c 'CREATE TABLE "bq`x" (a int)' \
    -c 'CREATE SCHEMA "s`b"' -c 'CREATE TABLE "s`b".plain2 (b int)' >/dev/null ||
    fail "$name: no backquoted tables"
  # shellcheck disable=SC2016 # MySQL's backquotes, not the shell's
  for row in 'describe `bq``x`|a' 'describe `s``b`.plain2|b' 'describe `s``b`.`plain2`;|b'; do
    IFS='|' read -r statement column <<<"$row"
    output=$("$sql" "DSN=MX" "$statement" 2>&1) || fail "$name $statement: $output"
    grep -qE "^ +$column +\| " <<<"$output" || fail "$name $statement: $output"
  done
  pg -c 'DROP TABLE "bq`x"' -c 'DROP SCHEMA "s`b" CASCADE' >/dev/null
  take_trace >/dev/null

  output=$("$client" connect MXMISSING "$PGUSER" "" 2>&1) || fail "$name: client failed: $output"
  expect_in "$name missing database" "$output" "SQLConnect rc=-1"
  expect_in "$name missing database" "$output" "diag 08001 [Vorlan]["
  expect_in "$name missing database" "$output" \
    '] Access denied: connection to server on socket "'"$PGHOST"
  expect_in "$name missing database" "$output" '"mysqlface_no_such_db" does not exist'
  logged=$(cat "$HOME"/.local/state/morvanex/*_error.odbc_connect_client.log 2>&1) || true
  expect_in "$name error log" "$logged" '"mysqlface_no_such_db" does not exist'
  take_trace >/dev/null
done
echo ok
