#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs the whole
# suite twice, once plain and once under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the main job (scripts/run.sh) after the
# plain suite and the thread tests under ThreadSanitizer, then fuzzes the driver's text parsers for 20
# seconds per target (scripts/fuzz.sh). Fails if the machine's ODBC files
# changed.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT" || exit 1
# Root runs nothing of a clone another user could have changed.
# shellcheck source=root-job.sh
. "$ROOT/scripts/root-job.sh"
root_job_start "$ROOT/scripts/test.sh"
bash scripts/install-deps.sh || exit 1

JOBS=$(nproc)
WERROR=OFF
if [ -n "${CI:-}" ]; then WERROR=ON; fi

checksum_system_ini() {
  local f
  for f in /etc/odbc.ini /etc/odbcinst.ini; do
    if [ -e "$f" ]; then sha256sum "$f"; else echo "absent $f"; fi
  done
}
before=$(checksum_system_ini)

# The run's temporary files go to a folder of its own, so that what a run
# leaves is told apart from what other processes on the machine keep: it
# must be empty at the end. Names some programs make below /tmp or /run
# whatever $TMPDIR says (the PostgreSQL driver's logs, the relay's and the
# helper's folders, a trace file, names once made of a pid) must not have
# appeared either.
RUN_TMP=$(mktemp -d /var/tmp/morvanex-tests-XXXXXX 2>/dev/null ||
  mktemp -d "${TMPDIR:-/tmp}/morvanex-tests-XXXXXX") || exit 1
chmod 755 "$RUN_TMP"
export TMPDIR=$RUN_TMP
# Kept, with what it holds, when a run leaves something there.
trap 'rmdir "$RUN_TMP" 2>/dev/null' EXIT
fixed_temp_entries() {
  find /tmp /run -mindepth 1 -maxdepth 1 -uid "$(id -u)" -regextype egrep -regex \
    '.*/(quillmark|psqlodbc_|odbc\.trace|adapted\.so|stmt-locale-|descrec-locale-|morvanex-tls-).*' \
    -printf '%p\n' 2>/dev/null | sort
}
fixed_before=$(fixed_temp_entries)

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

status=0
run_suite() {
  local name=$1 dir=$2
  shift 2
  echo "=== $name build ==="
  # Line tables are all a sanitizer's stack trace needs; full debug info
  # would take several gigabytes of disk per build.
  if ! cmake -S "$ROOT" -B "$dir" -DMORVANEX_WERROR=$WERROR -DMORVANEX_TEST_HOOKS=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "$@" >"$RESULTS/$name.configure.log" 2>&1; then
    cat "$RESULTS/$name.configure.log"
    status=1
    return
  fi
  grep -F "MORVANEX_TEST_ROOT_ANYWHERE set for" "$RESULTS/$name.configure.log" | sed 's/^-- //'
  if ! cmake --build "$dir" -j"$JOBS" >"$RESULTS/$name.build.log" 2>&1; then
    grep -E -B2 -A12 'error|Error' "$RESULTS/$name.build.log" | head -150
    df -h "$dir"
    echo "=== $name build failed ==="
    status=1
    return
  fi
  echo "=== $name tests ==="
  # ctest keeps whole outputs there.
  mkdir -p "$dir/Testing" && chmod 700 "$dir/Testing"
  # Whole outputs of passing tests too: a skipped case's reason may be late in one.
  ctest --test-dir "$dir" -j"$JOBS" --output-on-failure --timeout 600 \
    --output-junit "$RESULTS/$name-results.xml" --test-output-size-passed 8000000 || status=1
  skip_summary "$name" "$RESULTS/$name-results.xml"
}

# The tests ctest skipped (one that needs root, run by another user) and the
# GoogleTest cases skipped in tests that ran, each with its reason: the line
# after the "Skipped" mark in its output.
skip_summary() {
  [ -f "$2" ] || return 0
  awk -v suite="$1" '
    function text(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
      gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s); return s
    }
    /^\t*<testcase name="/ {
      test = $0; sub(/^\t*<testcase name="/, "", test); sub(/".*/, "", test)
      notrun = index($0, "status=\"notrun\"") > 0; reason = ""; first = ""; next
    }
    /^\t*<\/testcase>/ {
      if (notrun) tests[++skipped] = test ": " (first != "" ? first : "no reason given")
      next
    }
    { sub(/^\t*<system-out>/, "") }
    want { reason = text($0); if (first == "") first = reason; want = 0; next }
    /: Skipped$/ { want = 1; next }
    !notrun && /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ {
      cases[++skippedCases] = test " " $4 ": " reason
    }
    END {
      print "=== " suite ": tests skipped: " skipped + 0 " ==="
      for (i = 1; i <= skipped; i++) print "  " tests[i]
      print "=== " suite ": cases skipped in tests that ran: " skippedCases + 0 " ==="
      for (i = 1; i <= skippedCases; i++) print "  " cases[i]
    }' "$2"
}

# Root builds where root alone can change the tree for good, so that
# root's rules hold in all but the tests that play an ordinary user.
BUILD_CI=$(root_job_folder build-ci kept) || exit 1
if [ "$BUILD_CI" != "$ROOT/build-ci" ]; then echo "=== building in $BUILD_CI ==="; fi
# Logs and whole test outputs are for whoever ran the tests alone; the
# builds stay open, as the tests run their programs as other users too.
RESULTS=$BUILD_CI/results
mkdir -p "$RESULTS" && chmod 700 "$RESULTS" || exit 1
run_suite "plain" "$BUILD_CI/plain"
# The main job as whoever runs the tests, with root's rules as root meets them.
echo "=== main job ==="
if ! env -u MORVANEX_TEST_ROOT_ANYWHERE bash "$ROOT/scripts/run.sh"; then
  echo "=== main job failed ==="
  status=1
fi
run_suite "sanitizer" "$BUILD_CI/asan" -DMORVANEX_SANITIZE=ON

# The thread tests under ThreadSanitizer: the driver, pemberix.so and their
# multi-threaded host instrumented, in a build of their own (iODBC and the
# PostgreSQL driver are not; their locks are seen through pthreads).
echo "=== thread sanitizer ==="
tsan=$BUILD_CI/tsan
if cmake -S "$ROOT" -B "$tsan" -DMORVANEX_WERROR=$WERROR -DMORVANEX_TEST_HOOKS=ON \
    -DMORVANEX_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >"$RESULTS/tsan.configure.log" 2>&1 &&
  cmake --build "$tsan" -j"$JOBS" --target morvanex pemberix odbc_thread_client odbc_sql_client \
    >"$RESULTS/tsan.build.log" 2>&1; then
  mkdir -p "$tsan/Testing" && chmod 700 "$tsan/Testing"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$tsan" --output-on-failure --timeout 600 -R '^api_ConcurrentHost_test$' ||
    status=1
else
  tail -n 50 "$RESULTS/tsan.configure.log" "$RESULTS/tsan.build.log"
  echo "=== thread sanitizer build failed ==="
  status=1
fi
FUZZ_SECONDS=20 FUZZ_JOBS=${FUZZ_JOBS:-$JOBS} FUZZ_BUILD="$BUILD_CI/fuzz" \
  bash scripts/fuzz.sh || status=1

after=$(checksum_system_ini)
if [ "$before" != "$after" ]; then
  echo "FAILED: the machine's /etc/odbc.ini or /etc/odbcinst.ini changed during the tests"
  echo "before: $before"
  echo "after:  $after"
  status=1
fi
left=$(
  find "$RUN_TMP" -mindepth 1 -maxdepth 1 -printf '%p\n'
  comm -13 <(echo "$fixed_before") <(fixed_temp_entries)
)
if [ -n "$left" ]; then
  echo "FAILED: the run left these behind:"
  echo "$left"
  status=1
fi
exit $status
