#!/usr/bin/env bash
# Alarm latency of the watched directory: creates the database hw_bench_latency (stand-in schema
# and the demo town) on the MariaDB of bench/mariadb_env.sh and a program folder whose watched
# directory is on, then runs bench_alarm_latency, which starts the central-server stand-in and
# the service and measures each alarm from the closed file to "EINSATZ|NEW|".
#   bench/alarm_latency.sh [build folder]     (default build/bench; plain build: -DHW_SANITIZE=OFF)
#   HW_ALARMS   alarms measured (default 300)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/servers/common.sh"
BUILD=${1:-$ROOT/build/bench}
BIN=$BUILD/bench/bench_alarm_latency
[ -x "$BIN" ] || { echo "missing $BIN: build the target bench_alarm_latency" >&2; exit 2; }
. "$ROOT/bench/mariadb_env.sh"
DB=hw_bench_latency
mdb_sql -e "DROP DATABASE IF EXISTS $DB; CREATE DATABASE $DB CHARACTER SET utf8mb4"
mdb_sql "$DB" <"$ROOT/db/schema.sql"
mdb_sql "$DB" <"$ROOT/db/demo.sql"

WORK=$BUILD/alarm-latency
HOME_DIR=$WORK/home
rm -rf "$WORK"
mkdir -p "$HOME_DIR/eingang"
read -r SIM_PORT <<<"$(freeports 1)"
cat >"$HOME_DIR/halvoranwache.ini" <<INI
[Database]
Database=$DB
Hostname=$HW_TEST_MDB_HOST
Port=$HW_TEST_MDB_PORT
User=$HW_TEST_MDB_USER
Passwort=$HW_TEST_MDB_PASSWORD
[QAN-Server]
Host=127.0.0.1
Port=$SIM_PORT
[Checkdir]
Aktiv=1
Dir=$HOME_DIR/eingang
INI
(umask 077; printf '[Secrets]\nPassphrase=%s\nChecksumInfix=abc\n' \
  "$(tr -dc 'a-z0-9' </dev/urandom | head -c 48 || true)" >"$HOME_DIR/halvoranwache.key")
: >"$HOME_DIR/listdir.dat"
printf 'ENR: :=interne_nummer\r\nStichwort: :=STICHWORT\r\nOrt: :=ORT\r\nStrasse: :=STRASSE\r\nMeldung: :=MELDUNG\r\n' \
  >"$HOME_DIR/tags.txt"
for empty in festtexte.txt replace.txt sql.txt; do : >"$HOME_DIR/$empty"; done
printf 'ENR: {n}\r\nStichwort: B2\r\nOrt: Musterstadt\r\nStrasse: Hauptstrasse 1\r\nMeldung: Rauch aus Dachstuhl\r\n' \
  >"$WORK/alarm.txt"

"$BIN" --home "$HOME_DIR" --sim-port "$SIM_PORT" --alarm "$WORK/alarm.txt" --alarms "${HW_ALARMS:-300}"
