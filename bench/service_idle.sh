#!/usr/bin/env bash
# Idle footprint of the service: starts halvoranwache with every intake channel off against a
# throw-away MariaDB (stand-in schema) and the central-server stand-in, which polls it with ENQ
# every second, waits until the link is identified, and then prints the service's resident
# memory and the CPU time it used over the idle period.
#   bench/service_idle.sh [build folder]     (default build/bench; plain build: -DHW_SANITIZE=OFF)
#   HW_IDLE_SECONDS   length of the idle period (default 60)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/servers/common.sh"
BUILD=${1:-$ROOT/build/bench}
IDLE=${HW_IDLE_SECONDS:-60}
SERVICE=$BUILD/halvoranwache
SIM=$BUILD/tools/qanserver-sim/qanserver-sim
for bin in "$SERVICE" "$SIM"; do
  [ -x "$bin" ] || { echo "missing $bin: build the targets halvoranwache and qanserver-sim" >&2; exit 2; }
done

WORK=$BUILD/service-idle
SIM_PID=""
SERVICE_PID=""
cleanup() {
  [ -n "$SERVICE_PID" ] && stop_pid "$SERVICE_PID"
  [ -n "$SIM_PID" ] && stop_pid "$SIM_PID"
  "$ROOT/tools/servers/mariadb.sh" stop "$WORK/mdb" || true
}
trap cleanup EXIT

rm -rf "$WORK"
mkdir -p "$WORK/home"
eval "$("$ROOT/tools/servers/mariadb.sh" up "$WORK/mdb")"
mariadb --defaults-file="$MDB_DIR/my.cnf" -e "CREATE DATABASE QANdb"
mariadb --defaults-file="$MDB_DIR/my.cnf" QANdb <"$ROOT/db/schema.sql"

read -r SIM_PORT <<<"$(freeports 1)"
printf '[Database]\nDatabase=QANdb\nHostname=127.0.0.1\nPort=%s\nUser=tester\nPasswort=testpw\n[QAN-Server]\nPort=%s\n' \
  "$MDB_PORT" "$SIM_PORT" >"$WORK/home/halvoranwache.ini"
(umask 077; printf '[Secrets]\nPassphrase=%s\nChecksumInfix=abc\n' \
  "$(tr -dc 'a-z0-9' </dev/urandom | head -c 48 || true)" >"$WORK/home/halvoranwache.key")

"$SIM" --key "$WORK/home/halvoranwache.key" --port "$SIM_PORT" --no-stdin >"$WORK/sim.log" 2>&1 &
SIM_PID=$!
waitport "$SIM_PORT"
"$SERVICE" --home "$WORK/home" >"$WORK/service.out" 2>&1 &
SERVICE_PID=$!
for _ in $(seq 1 200); do
  grep -q 'Verbunden mit QAN-Server' "$WORK/home/halvoranwache.log" 2>/dev/null && break
  sleep 0.05
done
grep -q 'Verbunden mit QAN-Server' "$WORK/home/halvoranwache.log" || {
  echo "the service did not connect:" >&2; cat "$WORK/home/halvoranwache.log" "$WORK/service.out" >&2; exit 1; }

cpu_ticks() { awk '{print $14 + $15}' "/proc/$SERVICE_PID/stat"; }
status_kb() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$SERVICE_PID/status"; }
rollup_kb() { awk -v k="$1:" '$1 == k {s += $2} END {print s + 0}' "/proc/$SERVICE_PID/smaps_rollup"; }
acks() { grep -c '^ACK ' "$WORK/sim.log" || true; }
HZ=$(getconf CLK_TCK)
t0=$(cpu_ticks); a0=$(acks); s0=$(date +%s.%N)
sleep "$IDLE"
t1=$(cpu_ticks); a1=$(acks); s1=$(date +%s.%N)
kill -0 "$SERVICE_PID"

awk -v t="$((t1 - t0))" -v hz="$HZ" -v s0="$s0" -v s1="$s1" -v rss="$(status_kb VmRSS)" \
  -v hwm="$(status_kb VmHWM)" -v pss="$(rollup_kb Pss)" \
  -v priv="$(($(rollup_kb Private_Clean) + $(rollup_kb Private_Dirty)))" \
  -v acks="$((a1 - a0))" 'BEGIN {
  wall = s1 - s0; cpu = t / hz
  printf "halvoranwache idling %.0f s (channels off, database connected, link polled every 1 s)\n", wall
  printf "  resident memory: %d kB, peak %d kB (aim: under 10240 kB)\n", rss, hwm
  printf "    of it private to the process: %d kB; proportional share of shared libraries counted: %d kB\n", priv, pss
  printf "  CPU time: %.2f s = %.3f %% of one core (aim: under 0.1 %%)\n", cpu, 100 * cpu / wall
  printf "  life-sign polls answered: %d\n", acks
}'
