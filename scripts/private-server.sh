#!/usr/bin/env bash
# Sourced by the scripts that start a private server (pg-cluster.sh,
# mariadb-server.sh): who the server runs as, and the caller's record
# folder, and how a server is stopped or shown. The caller sets
# SERVER_NAME, RECORD and RECORD_VARIABLE and defines die(), forget (stops
# what the record names and removes its folder) and is_running.

# As root the server runs as an unprivileged user ($1); otherwise as the
# caller. Commands are started in /, which that user may read whatever the
# caller's folder is. Sets RUN_USER, RUN_UID and as_user.
server_user() {
  if [ "$(id -u)" = 0 ]; then
    RUN_USER=$1
    id "$RUN_USER" >/dev/null 2>&1 || die "user $RUN_USER does not exist"
    as_user() { (cd / && setpriv --reuid="$RUN_USER" --regid="$(id -g "$RUN_USER")" --init-groups -- "$@"); }
  else
    RUN_USER=$(id -un)
    as_user() { (cd / && "$@"); }
  fi
  # shellcheck disable=SC2034 # read by the sourcing script
  RUN_UID=$(id -u "$RUN_USER")
}

# The record folder must be the caller's own and, for root, writable by
# nobody else: root writes the settings there. With "make", made if
# missing; with "existing", only checked.
check_record() {
  [ -n "$RECORD" ] || die "$RECORD_VARIABLE is not set: the folder start printed"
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

# A start that fails leaves nothing behind.
undo_start() {
  [ "$?" = 0 ] && return
  forget
  if [ "$MADE_RECORD" = 1 ]; then rmdir -- "$RECORD" || true; fi
}

# A start's first steps: the record (made fresh below $TMPDIR when none is
# named) checked; what it named forgotten, and a failed start undone at
# exit. ALREADY_RUNNING=1, said, when the server already runs. $1: the
# record folder's name prefix; $2: what of its env line to show.
begin_start() {
  MADE_RECORD=0
  # shellcheck disable=SC2034 # read by the sourcing script
  ALREADY_RUNNING=0
  if [ -z "$RECORD" ]; then
    RECORD=$(mktemp -d "${TMPDIR:-/tmp}/$1-record-XXXXXX")
    MADE_RECORD=1
  fi
  check_record make
  if is_running; then
    echo "$SERVER_NAME: already running ($(grep "$2" "$RECORD/env"))"
    ALREADY_RUNNING=1
    return 0
  fi
  forget
  trap undo_start EXIT
}

stop() {
  if [ -n "$RECORD" ] && [ ! -e "$RECORD" ]; then
    echo "$SERVER_NAME: stopped"
    return 0
  fi
  check_record existing
  forget
  rmdir -- "$RECORD" 2>/dev/null || true
  echo "$SERVER_NAME: stopped"
}

status() {
  if [ -z "$RECORD" ] || [ ! -e "$RECORD" ]; then
    echo "$SERVER_NAME: not running"
    return 1
  fi
  check_record existing
  if is_running; then
    cat "$RECORD/env"
  else
    echo "$SERVER_NAME: not running"
    return 1
  fi
}
