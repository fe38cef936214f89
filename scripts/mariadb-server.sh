#!/usr/bin/env bash
# A private MariaDB server that answers MySQL statements beside the face:
#   mariadb-server.sh start|stop|status
# $MORVANEX_MARIADB_DIR is a folder of the caller's own (made if missing)
# that records the server: start makes a fresh folder below /tmp that only
# the server's user may enter, holding the data folder and the server's
# socket, and writes MORVANEX_MARIADB_SOCKET and MORVANEX_MARIADB_USER lines
# to $MORVANEX_MARIADB_DIR/env. Without MORVANEX_MARIADB_DIR, start makes a
# fresh one and prints it for stop and status. The server listens on no
# port. As root, the server runs as an unprivileged user (mysql) and only
# root and that user can reach the socket; its two accounts, root and the
# server's user, admit a client by the user its process runs as.
set -euo pipefail

BIN=${MORVANEX_MARIADB_BIN:-/usr/sbin}
START_SECONDS=60

SERVER_NAME=mariadb-server
die() { echo "$SERVER_NAME: $*" >&2; exit 1; }

[ -x "$BIN/mariadbd" ] || die "mariadbd not found (install mariadb-server)"
command -v mariadb-install-db >/dev/null || die "mariadb-install-db not found"

# shellcheck source=private-server.sh
. "$(dirname "${BASH_SOURCE[0]}")/private-server.sh"
server_user "${MORVANEX_MARIADB_USER:-mysql}"

RECORD=${MORVANEX_MARIADB_DIR:-}
# shellcheck disable=SC2034 # read by check_record
RECORD_VARIABLE=MORVANEX_MARIADB_DIR
SERVER=""

# The server folder this record names, when it is still the one start made:
# below /tmp, no link, the server's user's and closed to everyone else.
recorded_server() {
  local path
  SERVER=""
  [ -f "$RECORD/server" ] || return 1
  path=$(cat -- "$RECORD/server")
  [[ $path =~ ^/tmp/morvanex-mariadb-[A-Za-z0-9]+$ ]] || return 1
  [ ! -L "$path" ] && [ -d "$path" ] && [ "$(stat -c '%u %a' -- "$path")" = "$RUN_UID 700" ] ||
    return 1
  SERVER=$path
}

# The server's process, when the pid file names a mariadbd of this folder.
server_pid() {
  local pid
  pid=$(as_user cat -- "$SERVER/mariadbd.pid" 2>/dev/null) || return 1
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "--datadir=$SERVER/data " || return 1
  echo "$pid"
}

is_running() {
  recorded_server && server_pid >/dev/null && [ -S "$SERVER/mariadbd.sock" ]
}

# Stops what the record names, running or not, and removes its folder.
forget() {
  local pid
  if recorded_server; then
    if pid=$(server_pid); then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq $((START_SECONDS * 10))); do
        [ -e "/proc/$pid" ] || break
        sleep 0.1
      done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    as_user rm -rf -- "$SERVER"
  fi
  rm -f -- "$RECORD/server" "$RECORD/env" "$RECORD/env.new"
}

start() {
  begin_start morvanex-mariadb SOCKET
  if [ "$ALREADY_RUNNING" = 1 ]; then return 0; fi
  # A fresh folder (mode 0700 from mktemp), handed to the server's user by
  # the entry just made: no name someone else could have prepared or linked.
  SERVER=$(mktemp -d /tmp/morvanex-mariadb-XXXXXX)
  if [ "$(id -u)" = 0 ]; then chown -h "$RUN_USER": -- "$SERVER"; fi
  echo "$SERVER" >"$RECORD/server"
  local out
  # Its temporary files in its own folder: the caller's $TMPDIR may be
  # closed to the server's user.
  out=$(as_user env TMPDIR="$SERVER" mariadb-install-db --no-defaults --user="$RUN_USER" --datadir="$SERVER/data" \
    --auth-root-authentication-method=socket --auth-root-socket-user="$RUN_USER" \
    --skip-test-db 2>&1) || { echo "$out" >&2; die "mariadb-install-db failed"; }
  # Detached from the caller's output, so that ctest does not wait on it.
  as_user setsid "$BIN/mariadbd" --no-defaults --datadir="$SERVER/data" \
    --socket="$SERVER/mariadbd.sock" --pid-file="$SERVER/mariadbd.pid" --skip-networking \
    --tmpdir="$SERVER" \
    --log-error="$SERVER/error.log" --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_bin --innodb-flush-log-at-trx-commit=0 \
    </dev/null >/dev/null 2>&1 &
  for _ in $(seq $((START_SECONDS * 10))); do
    if is_running && as_user mariadb-admin --no-defaults \
      --socket="$SERVER/mariadbd.sock" ping >/dev/null 2>&1; then
      break
    fi
    sleep 0.1
  done
  if ! is_running; then
    as_user cat -- "$SERVER/error.log" >&2 || true
    die "server did not start"
  fi
  cat >"$RECORD/env.new" <<ENV
MORVANEX_MARIADB_SOCKET=$SERVER/mariadbd.sock
MORVANEX_MARIADB_USER=$(id -un)
ENV
  chmod 644 -- "$RECORD/env.new"
  mv -- "$RECORD/env.new" "$RECORD/env"
  echo "mariadb-server: started on $SERVER/mariadbd.sock (MORVANEX_MARIADB_DIR=$RECORD)"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) die "usage: mariadb-server.sh start|stop|status" ;;
esac
