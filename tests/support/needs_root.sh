#!/usr/bin/env bash
# Sourced by shell tests: a test that needs root says why, as GoogleTest
# does, and exits with the status ctest counts as skipped (SKIP_RETURN_CODE
# in tests/CMakeLists.txt).
needs_root() {
  [ "$(id -u)" = 0 ] && return
  printf '%s: Skipped\nneeds root: %s\n' "$0" "$*"
  exit 77
}
