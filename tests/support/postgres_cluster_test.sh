#!/usr/bin/env bash
# ctest-fixture: postgres
# ctest-timeout: 240
# The private cluster answers a query.
set -euo pipefail
set -a
. "$MORVANEX_PG_DIR/env"
set +a
result=$(psql -X -At -c 'select 1')
[ "$result" = 1 ] || { echo "unexpected answer: $result"; exit 1; }
echo "cluster answers on $PGHOST:$PGPORT"
# One role must give its password: a wrong one is refused, the right one accepted.
if PGPASSWORD=wrong psql -X -At -U "$MORVANEX_PG_PW_USER" -c 'select 1' 2>/dev/null; then
  echo "a wrong password was accepted"
  exit 1
fi
[ "$(PGPASSWORD=$MORVANEX_PG_PW_PASSWORD psql -X -At -U "$MORVANEX_PG_PW_USER" -c 'select 2')" = 2 ]

# Nobody but the cluster's owner logs in, as any role: no TCP port, and a
# socket another user cannot reach. refused RECORD USER...: each USER tries
# the record's host and port.
script=$MORVANEX_SOURCE_DIR/scripts/pg-cluster.sh
fail() { echo "FAIL: $*" >&2; exit 1; }
refused() {
  local host port pid who out
  host=$(sed -n 's/^PGHOST=//p' "$1/env") && port=$(sed -n 's/^PGPORT=//p' "$1/env")
  pid=$(head -1 "$(cat "$1/cluster")/data/postmaster.pid")
  ! ss -ltnpH | grep -q "pid=$pid," || fail "the server of $1 listens on TCP"
  for who in "${@:2}"; do
    if out=$(setpriv --reuid="$who" --regid="$(id -g "$who")" --clear-groups -- \
      psql -X -At -h "$host" -p "$port" -U postgres -d postgres -c 'select 1' 2>&1); then
      fail "$who logged in to the cluster of $1: $out"
    fi
  done
}

# Clusters started by hand, two at once, beside what another user left
# under the name a cluster once had below /tmp: each is its own, and what
# was left is neither used, given away nor stopped.
other=()
server=()
if [ "$(id -u)" = 0 ]; then
  other=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  server=(setpriv --reuid=postgres --regid="$(id -g postgres)" --clear-groups --)
fi
work=$(mktemp -d)
taken=/tmp/morvanex-pg-$(id -u)
planted=0
sleeper=""
records=()
nobody_record=""
# Nobody runs a copy: the clone may lie in a folder closed to other users.
nobody_scripts=""
nobody_script=""
if [ "$(id -u)" = 0 ]; then
  nobody_scripts=$(mktemp -d /tmp/morvanex-pg-scripts-XXXXXX)
  chmod 755 "$nobody_scripts"
  cp -- "$script" "$MORVANEX_SOURCE_DIR/scripts/private-server.sh" "$nobody_scripts/"
  nobody_script=$nobody_scripts/pg-cluster.sh
fi
stop_nobody() {
  [ -n "$nobody_record" ] || return 0
  (cd / && "${other[@]}" env MORVANEX_PG_DIR="$nobody_record" bash "$nobody_script" stop >/dev/null) &&
    nobody_record=""
}
cleanup() {
  local record
  stop_nobody || true
  if [ -n "$nobody_scripts" ]; then rm -rf -- "$nobody_scripts"; fi
  for record in "${records[@]}"; do MORVANEX_PG_DIR=$record bash "$script" stop >/dev/null 2>&1 || true; done
  if [ -n "$sleeper" ]; then kill "$sleeper" 2>/dev/null || true; fi
  if [ "$planted" = 1 ]; then rm -rf -- "$taken"; fi
  rm -rf -- "$work"
}
trap cleanup EXIT
mkdir -m 0700 "$work/victim"
victim_before=$(stat -c '%u %a' "$work/victim")

# A link to a private folder, or a folder whose postmaster.pid names a
# running process of the server's user and whose settings name port 1.
plant_link() { "${other[@]}" ln -s -- "$work/victim" "$taken"; }
plant_prepared() {
  "${server[@]}" sleep 600 &
  sleeper=$!
  # shellcheck disable=SC2016 # expanded by the other user's shell
  "${other[@]}" mkdir -p -- "$taken/data" &&
    "${other[@]}" bash -c 'echo "$1" >"$2/data/postmaster.pid" && printf "PGHOST=127.0.0.1\nPGPORT=1\n" >"$2/env"' \
      _ "$sleeper" "$taken"
}
left_alone() {
  [ "$(stat -c '%u %a' "$work/victim")" = "$victim_before" ] || fail "$1: the linked folder changed"
  if [ -n "$sleeper" ]; then kill -0 "$sleeper" 2>/dev/null || fail "$1: the prepared process was stopped"; fi
}

for left in link prepared; do
  if [ -e "$taken" ] || [ -L "$taken" ]; then
    echo "$taken exists already: $left not planted"
  else
    planted=1
    "plant_$left" || fail "$left: could not plant"
  fi
  records=()
  # From a folder the server's user may not read, as root's clone in /root.
  for run in 1 2; do
    (cd "$work" && exec env -u MORVANEX_PG_DIR bash "$script" start) >"$work/start.$run" 2>&1 &
    echo $! >"$work/pid.$run"
  done
  for run in 1 2; do
    wait "$(cat "$work/pid.$run")" || fail "$left: start $run failed: $(cat "$work/start.$run")"
    ! grep -F "could not change directory" "$work/start.$run" || fail "$left: started in the caller's folder"
    record=$(sed -n 's/.*(MORVANEX_PG_DIR=\(.*\))$/\1/p' "$work/start.$run")
    [ -f "$record/env" ] || fail "$left: start $run recorded no settings: $(cat "$work/start.$run")"
    records+=("$record")
  done
  [ "${records[0]}" != "${records[1]}" ] || fail "$left: both starts share ${records[0]}"
  for run in 0 1; do
    answer=$(set -a && . "${records[run]}/env" && psql -X -At -d postgres -c "select $run + 40")
    [ "$answer" = $((run + 40)) ] || fail "$left: cluster $run answered '$answer'"
    if [ "$(id -u)" = 0 ]; then refused "${records[run]}" nobody; fi
  done
  left_alone "$left"
  for record in "${records[@]}"; do
    MORVANEX_PG_DIR=$record bash "$script" stop >/dev/null || fail "$left: stop failed"
    [ ! -e "$record" ] || fail "$left: $record left after stop"
  done
  records=()
  left_alone "$left"
  if [ "$planted" = 1 ]; then rm -rf -- "$taken"; fi
  planted=0
done

# An ordinary user's cluster (nobody's), which others (daemon, postgres) try.
if [ "$(id -u)" = 0 ]; then
  out=$(cd / && "${other[@]}" env -u MORVANEX_PG_DIR TMPDIR=/tmp bash "$nobody_script" start 2>&1) ||
    fail "nobody's start failed: $out"
  nobody_record=$(sed -n 's/.*(MORVANEX_PG_DIR=\(.*\))$/\1/p' <<<"$out")
  [ -f "$nobody_record/env" ] || fail "nobody's start recorded no settings: $out"
  refused "$nobody_record" daemon postgres
  stop_nobody || fail "nobody's stop failed"
fi
echo "PASS"
