#!/usr/bin/env bash
# Runs bench_alarm against a MariaDB: the one given by HW_TEST_MDB_HOST/PORT/USER/PASSWORD, or
# else a throw-away server started (and stopped again) in build/bench/mdb. The database
# hw_bench_alarm is created afresh there from db/schema.sql and db/demo.sql, with the understaffed
# period of the proposal switched off.
#   bench/alarm.sh [path of bench_alarm [--statements]]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${1:-$ROOT/build/bench/bench/bench_alarm}
. "$ROOT/bench/mariadb_env.sh"
export HW_BENCH_DB=hw_bench_alarm
mdb_sql -e "DROP DATABASE IF EXISTS $HW_BENCH_DB; CREATE DATABASE $HW_BENCH_DB CHARACTER SET utf8mb4"
mdb_sql "$HW_BENCH_DB" <"$ROOT/db/schema.sql"
mdb_sql "$HW_BENCH_DB" <"$ROOT/db/demo.sql"
# Never understaffed, so that the proposal does not depend on the time of day.
mdb_sql "$HW_BENCH_DB" -e "UPDATE OPTIONEN SET WERT = '00:00' WHERE NAME IN ('BEGINN_UNTERBESETZT', 'ENDE_UNTERBESETZT')"
"$BIN" "${@:2}"
