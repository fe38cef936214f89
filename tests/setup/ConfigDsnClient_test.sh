#!/usr/bin/env bash
# The setup entry as an installer host meets it: a client linked with iODBC's
# installer library calls SQLConfigDataSourceW on the driver "morvanex",
# whose odbcinst.ini entry names the built morvanex.so as its setup library.
# Dialogs are answered by the scripted test UI module. Last, the client runs
# as an unprivileged user whose write of the system odbc.ini is refused: the
# request goes to a relay stand-in, and only its "OK" counts as success.
# Needs root (clients run under setpriv).
# ctest-timeout: 180
set -euo pipefail

: "${MORVANEX_DRIVER_PATH:?MORVANEX_DRIVER_PATH not set}"
: "${MORVANEX_BINARY_DIR:?MORVANEX_BINARY_DIR not set}"
: "${MORVANEX_UI_SCRIPT_PATH:?MORVANEX_UI_SCRIPT_PATH not set}"
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=/dev/null
source "$MORVANEX_SOURCE_DIR/tests/support/needs_root.sh"
needs_root "the last cases change users"

# shellcheck source=/dev/null
source "$MORVANEX_SOURCE_DIR/scripts/odbc-sandbox.sh"
sandbox_create
trap sandbox_destroy EXIT
export LC_ALL=C.UTF-8 LANGUAGE=en
unset LANG DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM FLATPAK_ID
sandbox_add_driver morvanex "Driver=$MORVANEX_DRIVER_PATH" "Setup=$MORVANEX_DRIVER_PATH"
sandbox_add_dsn keep morvanex DriverDSN=pg

tools=$MORVANEX_BINARY_DIR/tests/tools
# The client is not built with the sanitizers: their runtime is preloaded.
client() {
  LD_PRELOAD=${MORVANEX_ASAN_RUNTIME:-} ASAN_OPTIONS=detect_leaks=0 timeout 60 \
    "$tools/config_dsn_client" "$@" 2>>"$SANDBOX/run/stderr"
}
scripted() {
  printf '%s\n' "$@" >"$SANDBOX/script.$((++serial))"
  chmod 644 "$SANDBOX/script.$serial"
  export MORVANEX_TEST_UI_MODULE=$MORVANEX_UI_SCRIPT_PATH
  export MORVANEX_UI_SCRIPT=$SANDBOX/script.$serial
  export MORVANEX_UI_JOURNAL=$SANDBOX/run/journal
}
serial=0
expect() {
  local what=$1 got=$2 want=$3
  [ "$got" = "$want" ] || fail "$what: got
$got
want
$want
stderr: $(cat "$SANDBOX/run/stderr" 2>/dev/null)"
}
section() { sed -n "/^\[$2\]/,/^\[/p" "$1"; }

ODBC_ADD_DSN=1 ODBC_REMOVE_DSN=3 ODBC_ADD_SYS_DSN=4

scripted "wizard accept DSN=x DriverDSN=y"
expect "add" "$(client $ODBC_ADD_DSN morvanex DSN=x DriverDSN=y)" "result 1"
grep -q '^DriverDSN *= *y$' <<<"$(section "$ODBCINI" x)" || fail "add: no x in $(cat "$ODBCINI")"

scripted ""
expect "remove" "$(client $ODBC_REMOVE_DSN morvanex DSN=x)" "result 1"
[ -z "$(section "$ODBCINI" x)" ] || fail "remove: x still in $(cat "$ODBCINI")"

# No display and no test module: the wizard cannot run, nothing is written.
before=$(cat "$ODBCINI" "$SYSODBCINI")
got=$(env -u MORVANEX_TEST_UI_MODULE -u MORVANEX_UI_SCRIPT \
  bash -c "$(declare -f client); tools=$tools SANDBOX=$SANDBOX client $ODBC_ADD_DSN morvanex DSN=x DriverDSN=y")
grep -qx "result 0" <<<"$got" || fail "no display: $got"
grep -q "^error 11 .*display" <<<"$got" || fail "no display: no installer error 11 in $got"
expect "no display writes nothing" "$(cat "$ODBCINI" "$SYSODBCINI")" "$before"

scripted "alert ok"
got=$(FLATPAK_ID=org.example.App client $ODBC_REMOVE_DSN morvanex DSN=keep)
grep -qx "result 0" <<<"$got" || fail "sandboxed remove: $got"
[ -n "$(section "$ODBCINI" keep)" ] || fail "sandboxed remove removed keep"

# Root with a user's Qt variables, in a mount namespace of its own: the real
# dialog module, in a bundle root alone can change, starts Qt from Qt's own
# plugin folder alone and runs no plugin of the user's (test builds dismiss
# the wizard as it shows); outside root's rules the same plugin leaves its
# mark. A set-user-ID copy of the client run by a user fails with the
# reason, and goes on.
in_namespace() {
  unshare --mount --propagation private bash -c '
    mount -t tmpfs -o mode=0755 morvanex-root /mnt && mkdir -p /mnt/root /mnt/user/qt/generic
    cp -rL "$MORVANEX_BUNDLE_DIR" /mnt/root/mx.bundle && cp "$tools/config_dsn_client" /mnt/root/
    install -m 4755 "$tools/config_dsn_client" /mnt/root/suid-client
    cp "$(dirname "$MORVANEX_UI_SCRIPT_PATH")/morvanex-mark-plugin.so" /mnt/user/qt/generic/
    chown -R nobody /mnt/user
    env -u MORVANEX_TEST_UI_MODULE LD_PRELOAD="${MORVANEX_ASAN_RUNTIME:-}" ASAN_OPTIONS=detect_leaks=0 \
      QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH=/mnt/user/qt \
      QT_QPA_GENERIC_PLUGINS=mark MORVANEX_TEST_PLUGIN_MARK=/mnt/user/mark \
      MORVANEX_TEST_UI_DISMISS=/mnt/user/shown "$@" 2>/dev/null
    echo "exit $? shown $(cat /mnt/user/shown 2>/dev/null) mark $(cat /mnt/user/mark 2>/dev/null)"
  ' _ "$@"
}
export tools
chmod 755 "$SANDBOX"
sandbox_add_driver rootmx Driver=/mnt/root/mx.bundle/Contents/MacOS/morvanex.so \
  Setup=/mnt/root/mx.bundle/Contents/MacOS/morvanex.so
own=$(qtpaths6 --query QT_INSTALL_PLUGINS)
add=(timeout 60 /mnt/root/config_dsn_client $ODBC_ADD_DSN rootmx DSN=x)
expect "root with a user's plugins" "$(in_namespace env -u MORVANEX_TEST_ROOT_ANYWHERE "${add[@]}")" \
  "result 1
exit 0 shown $own|offscreen mark "
expect "the user's plugin outside root's rules" "$(in_namespace "${add[@]}")" \
  "result 1
exit 0 shown /mnt/user/qt:$own:/mnt/root|offscreen mark loaded"
expect "set-user-ID host" "$(in_namespace setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
  timeout 60 /mnt/root/suid-client $ODBC_ADD_DSN rootmx DSN=x)" "result 0
error 11 A set-user-ID or set-group-ID program shows no dialog.
error 11 Request failed
exit 0 shown  mark "

# An unprivileged user: the system file is root's, so the installer refuses
# the write and the request goes to the relay.
chown -R nobody:nogroup "$SANDBOX/home" "$SANDBOX/user" "$SANDBOX/run"
before=$(cat "$SYSODBCINI")
want="ConnectionString=DSN=x;Description={a;b};DriverDSN=y;ReadOnly=;AutoDetectEncoding=;\
WideAPI=;UnicodeTextTypes=;MultiByteEncoding=;QueryLog_On=;QueryLogTime=;QueryLogFile=;
Driver=morvanex
Path=$SANDBOX/user
Request=Add
Type=System"
for reply in "ERROR 13:0" "OK:1"; do
  scripted "wizard accept DSN=x DriverDSN=y Description=a%3Bb" "alert ok"
  rm -f "$SANDBOX/run/request"
  setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
    "$tools/relay_stub" "${reply%:*}" "$SANDBOX/run/request" >"$SANDBOX/run/relay.out" &
  relay=$!
  for _ in $(seq 1200); do grep -q listening "$SANDBOX/run/relay.out" && break; sleep 0.05; done
  got=$(setpriv --reuid=nobody --regid=nogroup --clear-groups -- bash -c \
    "$(declare -f client); tools=$tools SANDBOX=$SANDBOX client $ODBC_ADD_SYS_DSN morvanex DSN=x")
  wait "$relay" || fail "relay stand-in failed"
  grep -qx "result ${reply#*:}" <<<"$got" || fail "relay answered ${reply%:*}: $got"
  expect "request sent to the relay" "$(cat "$SANDBOX/run/request")" "$want"
  expect "system file untouched" "$(cat "$SYSODBCINI")" "$before"
done
echo "PASS"
