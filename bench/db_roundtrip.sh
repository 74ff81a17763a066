#!/usr/bin/env bash
# Runs bench_db_roundtrip against a MariaDB: the one given by HW_TEST_MDB_HOST/PORT/USER/PASSWORD,
# or else a throw-away server started (and stopped again) in build/bench/mdb.
#   bench/db_roundtrip.sh [path of bench_db_roundtrip]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${1:-$ROOT/build/bench/bench/bench_db_roundtrip}
. "$ROOT/bench/mariadb_env.sh"
"$BIN"
