#!/usr/bin/env bash
# Sourced by run.sh, bench.sh and test.sh (ROOT set to the clone): whether
# root may run the clone at all, and where a job run by root builds and
# keeps its sandboxes. Root's processes load only a
# library root alone can change, and read only settings root alone can
# change: every folder on the way belongs to root and nobody else may write
# it, but for a sticky folder of root's (/tmp) with root's entry below it;
# and no mount on the way carries nosuid or nodev.
#
#   root_job_start SCRIPT           # as root: refuses (exits) a clone root
#                                   # does not own alone, or one another user
#                                   # can change through a folder on its path
#   root_job_folder NAME [kept]     # prints a folder for NAME (made if missing)
#                                   # that root's processes may use: below the
#                                   # clone where it is root's alone, else in a
#                                   # folder of root's own below /var/tmp or $TMPDIR;
#                                   # with "kept", one root may also register
#                                   # for later: below the clone where it is
#                                   # root's alone for good, else in a folder of
#                                   # root's (mode 0755) below /var/cache
#   root_job_sandboxes              # exports a TMPDIR root's processes may use
# As any other user both leave everything as it was.

# Whether the step at $1 is root's alone: root's and writable by nobody else,
# unless it is a sticky folder (whose root's entries nobody else may move)
# and $2 is not "kept".
_root_job_step() {
  local owner mode sticky=8#1000
  read -r owner mode < <(stat -c '%u %a' -- "$1" 2>/dev/null) || return 1
  [ "${2:-}" != kept ] || sticky=0
  [ "$owner" = 0 ] && (((8#$mode & 8#022) == 0 || (8#$mode & sticky) != 0))
}

# Whether every step of the existing folder $1 is root's alone. With "kept"
# as $2, as for a path root keeps for later: no sticky folder on the way
# (once an entry there is gone, anyone may take its name).
_root_job_path() {
  local path step="" part
  path=$(cd -- "$1" 2>/dev/null && pwd -P) || return 1
  _root_job_step / "${2:-}" || return 1
  local -a parts
  IFS=/ read -ra parts <<<"${path#/}"
  for part in "${parts[@]}"; do
    step=$step/$part
    _root_job_step "$step" "${2:-}" || return 1
  done
}

# Whether the existing folder $1 is root's alone (as _root_job_path), on a
# mount without nosuid or nodev.
root_job_trusts() {
  local path
  path=$(cd -- "$1" 2>/dev/null && pwd -P) || return 1
  _root_job_path "$path" "${2:-}" || return 1
  case ",$(findmnt -n -o OPTIONS -T "$path")," in
    *,nosuid,* | *,nodev,*) return 1 ;;
  esac
}

# Root runs nothing of a tree another user could have changed: every
# folder on the clone's path root's alone (as for a library root loads),
# and every entry in it root's and writable by nobody else.
root_job_start() {
  [ "$(id -u)" = 0 ] || return 0
  local why="" entry owner
  owner=$(stat -c %U -- "$ROOT")
  if [ "$owner" != root ]; then
    why="$ROOT belongs to $owner"
  elif ! _root_job_path "$ROOT"; then
    why="another user can change a folder on the way to $ROOT"
  else
    entry=$(find "$ROOT" -xdev \( ! -uid 0 -o -perm -o=w -o \( -perm -g=w ! -gid 0 \) \) \
      ! -type l -print -quit 2>&1)
    if [ -n "$entry" ]; then why="$ROOT is not root's alone: $entry"; fi
  fi
  if [ -n "$why" ]; then
    echo "$(basename "$1"): refused, as root runs nothing another user can change: $why." \
      "Run it as the clone's owner, or clone the project as root into a folder of root's" \
      "(such as /root) and run it there." >&2
    exit 1
  fi
  # What root builds must be writable by root alone.
  umask 022
}

# The first of the folders given that root's processes may use.
_root_job_first_trusted() {
  local folder
  for folder in "$@"; do
    if [ -n "$folder" ] && root_job_trusts "$folder"; then
      echo "$folder"
      return 0
    fi
  done
  return 1
}

root_job_folder() {
  local name=$1 kept=${2:-} base mode=0700 folder
  if [ "$(id -u)" != 0 ] || root_job_trusts "$ROOT" "$kept"; then
    mkdir -p "$ROOT/$name"
    echo "$ROOT/$name"
    return
  fi
  # Kept folders are for test builds, whose programs run as other users too.
  if [ "$kept" = kept ]; then mode=0755; fi
  if [ "$kept" = kept ] && root_job_trusts /var/cache kept; then
    base=/var/cache
  else
    base=$(_root_job_first_trusted /var/tmp "${TMPDIR:-}" /tmp) || {
      echo "no folder for $name that root alone can change: neither /var/tmp nor \$TMPDIR" >&2
      return 1
    }
  fi
  # One folder per clone, so that a second run reuses its build; below
  # /tmp a fresh one each run: no name there is taken again.
  folder=$base/morvanex-root-$(printf '%s' "$ROOT" | sha256sum | cut -c1-12)
  if [ "$base" = /tmp ]; then
    folder=$(mktemp -d "$base/morvanex-root-XXXXXX")
  elif ! mkdir -m "$mode" "$folder" 2>/dev/null; then
    # Made by someone else below a sticky folder: never root's to use.
    if [ -L "$folder" ] || ! [ -d "$folder" ] || [ "$(stat -c %u -- "$folder")" != 0 ]; then
      folder=$(mktemp -d "$base/morvanex-root-XXXXXX")
    fi
  fi
  chmod "$mode" "$folder"
  mkdir -p "$folder/$name"
  echo "$folder/$name"
}

# Root's sandboxes (mktemp below $TMPDIR) go where root's processes may
# read them.
root_job_sandboxes() {
  [ "$(id -u)" = 0 ] || return 0
  TMPDIR=$(_root_job_first_trusted "${TMPDIR:-/tmp}" /var/tmp) ||
    TMPDIR=$(root_job_folder tmp) || return 1
  export TMPDIR
}
