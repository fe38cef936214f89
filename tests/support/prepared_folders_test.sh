#!/usr/bin/env bash
# Test programs never write through a folder another user prepared below
# /tmp under a name made of the program's pid: each program waits, the
# folders its pid would name are made (open to all, as another user would
# leave them), then it runs, and they must stay as they were: there and
# empty.
# ctest-timeout: 120
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
bin=$MORVANEX_BINARY_DIR/tests
work=$(mktemp -d)
prepared=()
cleanup() {
  rm -rf -- "$work"
  if [ "${#prepared[@]}" -gt 0 ]; then rm -rf -- "${prepared[@]}"; fi
}
trap cleanup EXIT
mkfifo "$work/go"

# program|cases|stem of the folder the pid once named
for row in "core_StatementExecution_test|ExecutionLocale.*|stmt-locale" \
  "core_ValueConversion_test|Locale.*|descrec-locale" \
  "ui_Dialogs_test|Http.*|morvanex-tls"; do
  IFS='|' read -r program cases stem <<<"$row"
  [ -x "$bin/$program" ] || { echo "$program not built: left out"; continue; }
  # The subshell keeps its pid through exec.
  (read -r _ <"$work/go" && exec "$bin/$program" --gtest_filter="$cases") >"$work/out" 2>&1 &
  pid=$!
  folder=/tmp/$stem-$pid
  if [ -e "$folder" ] || [ -L "$folder" ]; then
    echo "$folder exists already: not prepared"
  else
    mkdir -m 0777 "$folder"
    prepared+=("$folder")
  fi
  echo go >"$work/go"
  wait "$pid" || fail "$program: $(cat "$work/out")"
  if [ "${prepared[-1]:-}" = "$folder" ]; then
    [ -d "$folder" ] || fail "$program removed $folder"
    [ -z "$(ls -A "$folder")" ] || fail "$program wrote into $folder: $(ls -A "$folder")"
  fi
done
echo PASS
