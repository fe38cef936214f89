#!/usr/bin/env bash
# The main job: builds the driver, the PostgreSQL adapted driver and a small
# ODBC client, starts a private PostgreSQL cluster, and runs MySQL-dialect
# statements through the iODBC driver manager and the driver's MySQL face
# (scripts/mysql-face-demo.sh), all inside a private ODBC sandbox. The
# cluster is stopped however the run ends; any failed step fails the job.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
# shellcheck source=root-job.sh
. "$ROOT/scripts/root-job.sh"
root_job_start "$ROOT/scripts/run.sh"
bash scripts/install-deps.sh

BUILD=$(root_job_folder build-run)
root_job_sandboxes
# Runs at once share the build: one builds while no other uses it.
exec 9>"$BUILD.lock"
flock 9
if ! { cmake -S "$ROOT" -B "$BUILD" &&
  cmake --build "$BUILD" -j"$(nproc)" --target morvanex pemberix odbc_sql_client; } \
  >"$BUILD.log" 2>&1; then
  tail -n 40 "$BUILD.log"
  echo "build failed (full log: $BUILD.log)"
  exit 1
fi
flock -s 9
echo "built $BUILD/lib/morvanex.so and $BUILD/lib/pemberix.so"

# A cluster of this run's own, recorded in a fresh folder.
MORVANEX_PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvanex-run-pg-XXXXXX")
export MORVANEX_PG_DIR
# The server keeps no hold on the build.
stop_cluster() { bash "$ROOT/scripts/pg-cluster.sh" stop 9>&- || true; }
trap stop_cluster EXIT
bash scripts/pg-cluster.sh start 9>&-

export MORVANEX_DRIVER_PATH=$BUILD/lib/morvanex.so
export MORVANEX_PEMBERIX_PATH=$BUILD/lib/pemberix.so
export MORVANEX_BINARY_DIR=$BUILD
if ! bash scripts/mysql-face-demo.sh; then
  echo "main job: a step failed"
  exit 1
fi
echo "main job: done"
