#!/usr/bin/env bash
# Runs bench_db_roundtrip against a MariaDB: the one given by HW_TEST_MDB_HOST/PORT/USER/PASSWORD,
# or else a throw-away server started (and stopped again) in build/bench/mdb.
#   bench/db_roundtrip.sh [path of bench_db_roundtrip]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${1:-$ROOT/build/bench/bench/bench_db_roundtrip}
if [ -z "${HW_TEST_MDB_PORT:-}" ]; then
  DIR=$ROOT/build/bench/mdb
  trap '"$ROOT/tools/servers/mariadb.sh" stop "$DIR"' EXIT
  eval "$("$ROOT/tools/servers/mariadb.sh" up "$DIR")"
  export HW_TEST_MDB_HOST=127.0.0.1 HW_TEST_MDB_PORT=$MDB_PORT HW_TEST_MDB_USER=tester
  export HW_TEST_MDB_PASSWORD=testpw
fi
"$BIN"
