#!/usr/bin/env bash
# A private PostgreSQL 15 cluster for the tests and the demo:
#   pg-cluster.sh start|stop|status
# $MORVANEX_PG_DIR is a folder of the caller's own (made if missing) that
# records the cluster: start makes the cluster in a fresh folder below
# /tmp, where the server's user can reach it, and writes its connection
# settings to $MORVANEX_PG_DIR/env, readable by the caller alone (PGHOST,
# PGPORT, PGUSER, PGDATABASE lines, and roles that must give their
# passwords: MORVANEX_PG_PW_USER / MORVANEX_PG_PW_PASSWORD, and
# MORVANEX_PG_SEMI_USER / MORVANEX_PG_SEMI_PASSWORD, whose password holds
# ";" and "}" and is quoted for the shell in that file). Without
# MORVANEX_PG_DIR, start makes a fresh one and prints it for stop and
# status. The server listens on no TCP
# port, only on a Unix socket in a fresh folder only the server's user may
# enter (PGHOST names that folder; libpq and the PostgreSQL driver take it
# as their host): roles other than the two above are trusted there, since
# nobody else can reach the socket. As root, initdb and the server run as an
# unprivileged user (postgres), root's clients enter its folders as root may,
# the socket lies below /run (tests that give a process a /tmp of its own
# still reach it), and root writes nothing in the folder that user owns.
set -euo pipefail

PG_BIN=${MORVANEX_PG_BIN:-$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)}
PW_USER=morvanex_pw
PW_PASSWORD=morvanex-secret
SEMI_USER=morvanex_semi
SEMI_PASSWORD='semi;colon}pw'
# The socket's name only: no TCP port is opened.
PORT=5432

SERVER_NAME=pg-cluster
die() { echo "$SERVER_NAME: $*" >&2; exit 1; }

[ -x "$PG_BIN/initdb" ] || die "PostgreSQL 15 server binaries not found (install postgresql-15)"

# shellcheck source=private-server.sh
. "$(dirname "${BASH_SOURCE[0]}")/private-server.sh"
server_user "${MORVANEX_PG_USER:-postgres}"

RECORD=${MORVANEX_PG_DIR:-}
# shellcheck disable=SC2034 # read by check_record
RECORD_VARIABLE=MORVANEX_PG_DIR
CLUSTER=""
SOCKETS=""

# Whether $1 is still a folder start made: below /tmp or /run, no link,
# the server's user's.
made_folder() {
  [[ $1 =~ ^/(tmp|run)/morvanex-pg-[A-Za-z0-9]+$ ]] &&
    [ ! -L "$1" ] && [ -d "$1" ] && [ "$(stat -c %u -- "$1")" = "$RUN_UID" ]
}

# The cluster and socket folders this record names, when start made them.
recorded_cluster() {
  local path
  CLUSTER=""
  SOCKETS=""
  if [ -f "$RECORD/sockets" ]; then
    path=$(cat -- "$RECORD/sockets")
    if made_folder "$path"; then SOCKETS=$path; fi
  fi
  [ -f "$RECORD/cluster" ] || return 1
  path=$(cat -- "$RECORD/cluster")
  made_folder "$path" || return 1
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
  # Root's socket folder lies in /run, where only root removes entries.
  if [ -n "$SOCKETS" ] && [ -d "$SOCKETS" ]; then
    as_user find "$SOCKETS" -mindepth 1 -delete || true
    rmdir -- "$SOCKETS" || true
  fi
  rm -f -- "$RECORD/cluster" "$RECORD/sockets" "$RECORD/env" "$RECORD/env.new"
}

# A fresh folder of the server's user's, mode 0700, below $1: made by the
# entry just made, so no name someone else could have prepared or linked.
server_folder() {
  local folder
  folder=$(mktemp -d "$1/morvanex-pg-XXXXXX") || die "cannot make a folder below $1"
  if [ "$(id -u)" = 0 ]; then chown -h "$RUN_USER": -- "$folder"; fi
  echo "$folder"
}

start_server() {
  local log=$CLUSTER/server.log
  if ! as_user "$PG_BIN/pg_ctl" -D "$CLUSTER/data" -l "$log" -w -t 60 \
    -o "-c listen_addresses='' -c port=$PORT -c unix_socket_directories=$SOCKETS" \
    -o "-c unix_socket_permissions=0700 -c fsync=off" \
    start >/dev/null; then
    as_user cat -- "$log" >&2 || true
    die "server did not start"
  fi
}

start() {
  begin_start morvanex-pg PGHOST
  if [ "$ALREADY_RUNNING" = 1 ]; then return 0; fi
  CLUSTER=$(server_folder /tmp)
  echo "$CLUSTER" >"$RECORD/cluster"
  # Root's socket below /run, which tests that give a process a /tmp of its
  # own leave in place; a user's in the cluster's folder, theirs alone.
  SOCKETS=$CLUSTER
  if [ "$(id -u)" = 0 ]; then SOCKETS=$(server_folder /run); fi
  echo "$SOCKETS" >"$RECORD/sockets"
  local out
  out=$(as_user "$PG_BIN/initdb" -D "$CLUSTER/data" -U postgres --auth-local=trust \
    --auth-host=reject -E UTF8 --locale=C.UTF-8 2>&1) || { echo "$out" >&2; die "initdb failed"; }
  # Every role is trusted on the private socket except two, which let tests
  # see a refused login and a password that connection text must carry in
  # braces.
  # shellcheck disable=SC2016 # expanded by the server user's shell
  as_user bash -c '{ echo "$1"; cat -- "$2"; } >"$2.new" && mv -- "$2.new" "$2"' _ \
    "local all $PW_USER,$SEMI_USER scram-sha-256" "$CLUSTER/data/pg_hba.conf"
  start_server
  PGHOST=$SOCKETS PGPORT=$PORT PGUSER=postgres PGDATABASE=postgres \
    "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 \
    -c "CREATE ROLE $PW_USER LOGIN PASSWORD '$PW_PASSWORD'" \
    -c "CREATE ROLE $SEMI_USER LOGIN PASSWORD '$SEMI_PASSWORD'" >/dev/null ||
    die "could not create the password roles"
  (
    umask 077
    cat >"$RECORD/env.new" <<ENV
PGHOST=$SOCKETS
PGPORT=$PORT
PGUSER=postgres
PGDATABASE=postgres
MORVANEX_PG_PW_USER=$PW_USER
MORVANEX_PG_PW_PASSWORD=$PW_PASSWORD
MORVANEX_PG_SEMI_USER=$SEMI_USER
MORVANEX_PG_SEMI_PASSWORD='$SEMI_PASSWORD'
ENV
  )
  chmod 600 -- "$RECORD/env.new"
  mv -- "$RECORD/env.new" "$RECORD/env"
  echo "pg-cluster: started on $SOCKETS (MORVANEX_PG_DIR=$RECORD)"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) die "usage: pg-cluster.sh start|stop|status" ;;
esac
