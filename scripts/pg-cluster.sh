#!/usr/bin/env bash
# A private PostgreSQL 15 cluster for the tests and the demo:
#   pg-cluster.sh start|stop|status
# $MORVANEX_PG_DIR is a folder of the caller's own (made if missing) that
# records the cluster: start makes the cluster in a fresh folder below
# /tmp, where the server's user can reach it, and writes its connection
# settings to $MORVANEX_PG_DIR/env (PGHOST, PGPORT, PGUSER, PGDATABASE
# lines, and roles that must give their passwords: MORVANEX_PG_PW_USER /
# MORVANEX_PG_PW_PASSWORD, and MORVANEX_PG_SEMI_USER /
# MORVANEX_PG_SEMI_PASSWORD, whose password holds ";" and "}" and is quoted
# for the shell in that file). Without MORVANEX_PG_DIR, start makes a fresh
# one and prints it for stop and status. The server listens on a free port
# of 127.0.0.1 with trust authentication. As root, initdb and the server run
# as an unprivileged user (postgres), and root writes nothing in the folder
# that user owns.
set -euo pipefail

PG_BIN=${MORVANEX_PG_BIN:-$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)}
PW_USER=morvanex_pw
PW_PASSWORD=morvanex-secret
SEMI_USER=morvanex_semi
SEMI_PASSWORD='semi;colon}pw'
START_TRIES=5

die() { echo "pg-cluster: $*" >&2; exit 1; }

[ -x "$PG_BIN/initdb" ] || die "PostgreSQL 15 server binaries not found (install postgresql-15)"

# Started in /, which the server's user may read whatever the caller's
# folder is.
if [ "$(id -u)" = 0 ]; then
  RUN_USER=${MORVANEX_PG_USER:-postgres}
  id "$RUN_USER" >/dev/null 2>&1 || die "user $RUN_USER does not exist"
  as_user() { (cd / && setpriv --reuid="$RUN_USER" --regid="$(id -g "$RUN_USER")" --init-groups -- "$@"); }
else
  RUN_USER=$(id -un)
  as_user() { (cd / && "$@"); }
fi
RUN_UID=$(id -u "$RUN_USER")

RECORD=${MORVANEX_PG_DIR:-}
CLUSTER=""

# The record folder must be the caller's own and, for root, writable by
# nobody else: root writes the settings there. With "make", made if missing.
check_record() {
  [ -n "$RECORD" ] || die "MORVANEX_PG_DIR is not set: the folder start printed"
  local owner mode
  if [ "${1:-}" = make ] && [ ! -L "$RECORD" ] && [ ! -e "$RECORD" ]; then
    mkdir -p -- "$RECORD" || die "cannot make $RECORD"
  fi
  read -r owner mode < <(stat -c '%u %a' -- "$RECORD") || die "cannot read $RECORD"
  if [ -L "$RECORD" ] || [ ! -d "$RECORD" ] || [ "$owner" != "$(id -u)" ]; then
    die "$RECORD is not a folder of $(id -un)'s own"
  fi
  if [ "$(id -u)" = 0 ] && (((8#$mode & 8#022) != 0)); then
    die "$RECORD may be written by others than root"
  fi
}

# The cluster this record names, when it is still the folder start made:
# below /tmp, no link, the server's user's.
recorded_cluster() {
  local path
  CLUSTER=""
  [ -f "$RECORD/cluster" ] || return 1
  path=$(cat -- "$RECORD/cluster")
  [[ $path =~ ^/tmp/morvanex-pg-[A-Za-z0-9]+$ ]] || return 1
  [ ! -L "$path" ] && [ -d "$path" ] && [ "$(stat -c %u -- "$path")" = "$RUN_UID" ] || return 1
  CLUSTER=$path
}

is_running() {
  recorded_cluster && as_user "$PG_BIN/pg_ctl" -D "$CLUSTER/data" status >/dev/null 2>&1
}

# Removes what the record names, running or not.
forget() {
  if recorded_cluster; then
    as_user "$PG_BIN/pg_ctl" -D "$CLUSTER/data" -m fast -w stop >/dev/null 2>&1 || true
    as_user rm -rf -- "$CLUSTER"
  fi
  rm -f -- "$RECORD/cluster" "$RECORD/env" "$RECORD/env.new"
}

# Starts the server on a port nobody listens on; another process may take
# the port between the look and the bind, so a bind failure tries another.
start_server() {
  local port log=$CLUSTER/server.log
  for _ in $(seq "$START_TRIES"); do
    port=$(shuf -i 20000-60000 -n 1)
    if (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null; then
      continue
    fi
    as_user rm -f -- "$log"
    if as_user "$PG_BIN/pg_ctl" -D "$CLUSTER/data" -l "$log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$CLUSTER -c fsync=off" \
      start >/dev/null; then
      echo "$port"
      return 0
    fi
    as_user grep -qE -e 'could not bind|Address already in use' "$log" || break
  done
  as_user cat -- "$log" >&2 || true
  die "server did not start"
}

# A start that fails leaves nothing behind.
undo_start() {
  [ "$?" = 0 ] && return
  forget
  if [ "$MADE_RECORD" = 1 ]; then rmdir -- "$RECORD" || true; fi
}

start() {
  MADE_RECORD=0
  if [ -z "$RECORD" ]; then
    RECORD=$(mktemp -d "${TMPDIR:-/tmp}/morvanex-pg-record-XXXXXX")
    MADE_RECORD=1
  fi
  check_record make
  if is_running; then
    echo "pg-cluster: already running ($(grep PGPORT "$RECORD/env"))"
    return 0
  fi
  forget
  trap undo_start EXIT
  # A fresh folder, handed to the server's user by the entry just made: no
  # name someone else could have prepared or linked.
  CLUSTER=$(mktemp -d /tmp/morvanex-pg-XXXXXX)
  if [ "$(id -u)" = 0 ]; then chown -h "$RUN_USER": -- "$CLUSTER"; fi
  echo "$CLUSTER" >"$RECORD/cluster"
  local out
  out=$(as_user "$PG_BIN/initdb" -D "$CLUSTER/data" -U postgres --auth=trust -E UTF8 \
    --locale=C.UTF-8 2>&1) || { echo "$out" >&2; die "initdb failed"; }
  # Every role is trusted except two, which let tests see a refused login
  # and a password that connection text must carry in braces.
  # shellcheck disable=SC2016 # expanded by the server user's shell
  as_user bash -c '{ echo "$1"; cat -- "$2"; } >"$2.new" && mv -- "$2.new" "$2"' _ \
    "host all $PW_USER,$SEMI_USER 127.0.0.1/32 scram-sha-256" "$CLUSTER/data/pg_hba.conf"
  local port
  port=$(start_server)
  PGHOST=127.0.0.1 PGPORT=$port PGUSER=postgres PGDATABASE=postgres \
    "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 \
    -c "CREATE ROLE $PW_USER LOGIN PASSWORD '$PW_PASSWORD'" \
    -c "CREATE ROLE $SEMI_USER LOGIN PASSWORD '$SEMI_PASSWORD'" >/dev/null ||
    die "could not create the password roles"
  cat >"$RECORD/env.new" <<ENV
PGHOST=127.0.0.1
PGPORT=$port
PGUSER=postgres
PGDATABASE=postgres
MORVANEX_PG_PW_USER=$PW_USER
MORVANEX_PG_PW_PASSWORD=$PW_PASSWORD
MORVANEX_PG_SEMI_USER=$SEMI_USER
MORVANEX_PG_SEMI_PASSWORD='$SEMI_PASSWORD'
ENV
  chmod 644 -- "$RECORD/env.new"
  mv -- "$RECORD/env.new" "$RECORD/env"
  echo "pg-cluster: started on 127.0.0.1:$port (MORVANEX_PG_DIR=$RECORD)"
}

stop() {
  if [ -n "$RECORD" ] && [ ! -e "$RECORD" ]; then
    echo "pg-cluster: stopped"
    return 0
  fi
  check_record
  forget
  rmdir -- "$RECORD" 2>/dev/null || true
  echo "pg-cluster: stopped"
}

status() {
  if [ -z "$RECORD" ] || [ ! -e "$RECORD" ]; then
    echo "pg-cluster: not running"
    return 1
  fi
  check_record
  if is_running; then
    cat "$RECORD/env"
  else
    echo "pg-cluster: not running"
    return 1
  fi
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) die "usage: pg-cluster.sh start|stop|status" ;;
esac
