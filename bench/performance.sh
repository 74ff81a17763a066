#!/usr/bin/env bash
# The performance benchmark in one command: the cost of an alarm's whole road against the bare
# replay of its statements (bench_alarm), one geowandler call against cs2cs and against starting a
# static program that does nothing (bench_geowandler), and the running service's latency per
# intake channel and its memory and CPU time idle and after 100 and 10000 alarms
# (bench/service.sh). One MariaDB serves all of them: the one HW_TEST_MDB_* names, or else a
# throw-away server started and stopped again here; the mail channels get a throw-away Dovecot.
# Prints the machine and the date first. Takes ten to fifteen minutes.
#   bench/performance.sh [build folder]     (default build/bench, built here as a plain build)
# The variables of bench/service.sh (HW_CHANNELS, HW_ALARMS, HW_FOOTPRINT, ...) apply.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
cmake -S "$ROOT" -B "$BUILD" -DHW_SANITIZE=OFF -DHW_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
cmake --build "$BUILD" -j "${HW_JOBS:-2}" --target bench_alarm bench_geowandler bench_service \
  >/dev/null
. "$ROOT/bench/mariadb_env.sh"

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== one alarm's road against the bare replay of its statements"
"$ROOT/bench/alarm.sh" "$BUILD/bench/bench_alarm"
echo
echo "== the converter"
"$BUILD/bench/bench_geowandler"
echo
echo "== the running service"
"$ROOT/bench/service.sh" "$BUILD"
echo
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
