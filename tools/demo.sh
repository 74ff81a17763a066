#!/usr/bin/env bash
# The demo: the service's main job on a local set-up. Installs what is missing, makes the plain
# (release) build, starts a MariaDB on 127.0.0.1 whose data lie in build/demo/mariadb (created
# and loaded with db/schema.sql and db/demo.sql on first use, reused after), the central-server
# stand-in, and the service in the foreground on the demo's program folder build/demo/home (rule
# files from sample/programmordner, the directory watch on build/demo/home/eingang). Then
# tools/demo/summaries.sh drops the two sample alarms and prints a summary of each alarm the
# service takes over, with the units it sent and the tasks it added. The units that earlier runs
# sent are released at every start. Ctrl-C stops the service with its stop sequence, then
# everything else the demo started.
#   tools/demo.sh [--fresh]   --fresh: a new database and program folder instead of the last ones
#   HW_JOBS                   parallel build jobs (default: number of cores)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. tools/servers/common.sh

FRESH=0
case "${1:-}" in
  "") ;;
  --fresh) FRESH=1 ;;
  *)
    echo "usage: tools/demo.sh [--fresh]" >&2
    exit 2
    ;;
esac

BUILD=$ROOT/build/plain
DEMO=$ROOT/build/demo
HOME_DIR=$DEMO/home
DB_DIR=$DEMO/mariadb
SIM_LOG=$DEMO/qanserver-sim.log

tools/install-deps.sh
echo "building halvoranwache (release build in $BUILD) ..."
cmake -S . -B "$BUILD" -DHW_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${HW_JOBS:-$(nproc)}" >/dev/null

SIM_PID=""
NARRATOR_PID=""
cleanup() {
  # The narrator runs in a process group of its own, with its children.
  [ -n "$NARRATOR_PID" ] && kill -- -"$NARRATOR_PID" 2>/dev/null
  [ -n "$SIM_PID" ] && stop_pid "$SIM_PID"
  tools/servers/mariadb.sh stop "$DB_DIR" || true
}
trap cleanup EXIT

tools/servers/mariadb.sh stop "$DB_DIR" 2>/dev/null || true  # left over from a killed run
[ $FRESH -eq 1 ] && rm -rf "$DEMO"
mkdir -p "$DEMO"

if [ -f "$DB_DIR/loaded" ]; then
  # The port of the last run, unless something else took it meanwhile.
  port=$(sed -n 's/^port=//p' "$DB_DIR/my.cnf")
  if ss -Htln "sport = :$port" | grep -q .; then
    sed -i "s/^port=.*/port=$(freeports 1)/" "$DB_DIR/my.cnf"
  fi
  echo "starting MariaDB with the database of the last run ($DB_DIR; --fresh starts clean) ..."
  tools/servers/mariadb.sh start "$DB_DIR"
  MDB_PORT=$(sed -n 's/^port=//p' "$DB_DIR/my.cnf")
else
  echo "creating MariaDB in $DB_DIR with db/schema.sql and db/demo.sql ..."
  eval "$(tools/servers/mariadb.sh up "$DB_DIR")"
  mariadb --defaults-file="$DB_DIR/my.cnf" -e \
    "CREATE DATABASE QANdb CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
  mariadb --defaults-file="$DB_DIR/my.cnf" QANdb <db/schema.sql
  mariadb --defaults-file="$DB_DIR/my.cnf" QANdb <db/demo.sql
  touch "$DB_DIR/loaded"
fi

# The units that earlier runs sent are free again, as in db/demo.sql, so that every run's alarms
# have units to send.
echo "releasing the demo's units ..."
mariadb --defaults-file="$DB_DIR/my.cnf" QANdb -e "
  UPDATE EINSATZMITTEL SET EINSATZ = NULL, EINSATZNUMMER = NULL, VORDISPONIERT = NULL,
    ABSCHNITT = NULL, AUFTRAG = NULL;
  UPDATE EM_EINSAETZE SET AKTIV = 0"

read -r SIM_PORT <<<"$(freeports 1)"
tools/demo/home.sh "$HOME_DIR" "$MDB_PORT" "$SIM_PORT"
echo "halvoranwache --check --home $HOME_DIR:"
"$BUILD/halvoranwache" --check --home "$HOME_DIR" | sed 's/^/  /' || true

# In sessions of their own, so that Ctrl-C reaches only the service; the clean-up ends them.
setsid "$BUILD/tools/qanserver-sim/qanserver-sim" --key "$HOME_DIR/halvoranwache.key" \
  --port "$SIM_PORT" --no-stdin >"$SIM_LOG" 2>&1 &
SIM_PID=$!
waitport "$SIM_PORT"
setsid tools/demo/summaries.sh "$HOME_DIR" "$SIM_LOG" "$DB_DIR/my.cnf" &
NARRATOR_PID=$!

cat <<TXT

halvoranwache demo
  program folder   $HOME_DIR (rule files, halvoranwache.ini, halvoranwache.key)
  service log      $HOME_DIR/halvoranwache.log
  watched folder   $HOME_DIR/eingang (taken-over files go to eingang/old)
  central server   stand-in on 127.0.0.1:$SIM_PORT, what it receives in $SIM_LOG
  database         QANdb on 127.0.0.1:$MDB_PORT (tester/testpw), data in $DB_DIR
Two sample alarms follow, a new incident and an update of it. Press Ctrl-C to stop.
TXT
status=0
"$BUILD/halvoranwache" --home "$HOME_DIR" || status=$?
echo "halvoranwache ended (exit status $status); its log stays in $HOME_DIR/halvoranwache.log."
echo "Stopping the central-server stand-in and MariaDB ..."
exit $status
