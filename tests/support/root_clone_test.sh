#!/usr/bin/env bash
# Root runs nothing of a clone another user could have changed: run.sh,
# bench.sh and test.sh refuse it before their first step, and say what to
# do; in a clone of root's own, in a folder of root's, they go on.
# ctest-timeout: 120
set -euo pipefail
# shellcheck source=needs_root.sh
. "$(dirname "$0")/needs_root.sh"
needs_root "a clone of another user's is made with a user of the test's own"

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
user=""
cleanup() {
  if [ -n "$user" ]; then userdel "$user" >/dev/null 2>&1 || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT
# Other tests may be adding users at the same moment: useradd then fails
# on the lock of /etc/passwd.
name=mvxclone$$
for _ in 1 2 3 4 5 6 7 8 9 10; do
  if useradd --system --no-create-home --shell /usr/sbin/nologin "$name" 2>/dev/null; then
    user=$name
    break
  fi
  sleep 1
done
[ -n "$user" ] || fail "could not add a user"

# A clone whose first steps (the packages, the configuration) leave a mark.
# shellcheck disable=SC2016 # expanded by the clone's scripts
clone() {
  mkdir -p "$1/scripts"
  cp "$MORVANEX_SOURCE_DIR"/scripts/{run,bench,test,root-job}.sh "$1/scripts/"
  printf 'touch "$MARK"\nexit 3\n' >"$1/scripts/install-deps.sh"
  printf 'cmake_minimum_required(VERSION 3.20)\nfile(TOUCH "$ENV{MARK}")\nmessage(FATAL_ERROR mark)\n' \
    >"$1/CMakeLists.txt"
}
mkdir "$work/theirs" "$work/in-theirs" "$work/one-file" "$work/ours"
clone "$work/theirs" && chown -R "$user": "$work/theirs"
chown "$user": "$work/in-theirs" && clone "$work/in-theirs/clone"
clone "$work/one-file" && chown "$user": "$work/one-file/CMakeLists.txt"
clone "$work/ours"

# clone|refused (1) or run (0)
for case in theirs\|1 in-theirs/clone\|1 one-file\|1 ours\|0; do
  tree=$work/${case%|*}
  for script in run bench test; do
    mark=$work/mark
    rm -f -- "$mark"
    # Neither the suite's build nor its cluster: the scripts' own first steps.
    out=$(cd / && MARK=$mark timeout 60 env -u MORVANEX_BINARY_DIR -u MORVANEX_PG_DIR \
      bash "$tree/scripts/$script.sh" 2>&1) &&
      fail "$script.sh in $tree succeeded: $out"
    if [ "${case#*|}" = 1 ]; then
      [ ! -e "$mark" ] || fail "$script.sh ran a step of $tree: $out"
      grep -qF "Run it as the clone's owner, or clone the project as root" <<<"$out" ||
        fail "$script.sh in $tree did not say why: $out"
    else
      [ -e "$mark" ] || fail "$script.sh refused root's own clone $tree: $out"
    fi
  done
done
echo PASS
