#!/usr/bin/env bash
# The demo: runs the service on a local set-up. Installs what is missing, makes a plain build,
# starts a throw-away MariaDB with the stand-in schema and the demo town, the central-server
# stand-in, and then the service in the foreground with a demo program folder (ini file and key
# file). The service's log and the telegrams the stand-in receives are shown as they come.
# Ctrl-C stops the service with its stop sequence, then everything else the demo started.
#   HW_JOBS   parallel build jobs (default: number of cores)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. tools/servers/common.sh

BUILD=$ROOT/build/plain
DEMO=$ROOT/build/demo
HOME_DIR=$DEMO/home

tools/install-deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHW_SANITIZE=OFF -DHW_TESTS=OFF \
  >/dev/null
cmake --build "$BUILD" -j "${HW_JOBS:-$(nproc)}" >/dev/null

SIM_PID=""
TAIL_PID=""
cleanup() {
  [ -n "$TAIL_PID" ] && stop_pid "$TAIL_PID"
  [ -n "$SIM_PID" ] && stop_pid "$SIM_PID"
  tools/servers/mariadb.sh stop "$DEMO/mariadb" || true
}
trap cleanup EXIT

mkdir -p "$DEMO"
echo "starting MariaDB in $DEMO/mariadb ..."
eval "$(tools/servers/mariadb.sh up "$DEMO/mariadb")"
mariadb --defaults-file="$MDB_DIR/my.cnf" -e \
  "CREATE DATABASE QANdb CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
for sql in db/schema.sql db/demo.sql; do
  [ -f "$sql" ] && mariadb --defaults-file="$MDB_DIR/my.cnf" QANdb <"$sql"
done

# A fresh program folder: the ini file and a key file with a new pass phrase, readable by the
# owner only (the service refuses a key file that others can read).
rm -rf "$HOME_DIR"
mkdir -p "$HOME_DIR"
read -r SIM_PORT <<<"$(freeports 1)"
cat >"$HOME_DIR/halvoranwache.ini" <<INI
[Database]
Database=QANdb
Hostname=127.0.0.1
Port=$MDB_PORT
User=tester
Passwort=testpw
[QAN-Server]
Host=127.0.0.1
Port=$SIM_PORT
INI
(
  umask 077
  passphrase=$(tr -dc 'a-z0-9' </dev/urandom | head -c 48 || true)
  infix=$(tr -dc 'A-Z' </dev/urandom | head -c 3 || true)
  printf '[Secrets]\nPassphrase=%s\nChecksumInfix=%s\n' "$passphrase" "$infix" \
    >"$HOME_DIR/halvoranwache.key"
)

# In a session of its own, so that Ctrl-C reaches only the service; the clean-up ends it.
setsid "$BUILD/tools/qanserver-sim/qanserver-sim" --key "$HOME_DIR/halvoranwache.key" \
  --port "$SIM_PORT" --no-stdin >"$DEMO/qanserver-sim.log" 2>&1 &
SIM_PID=$!
waitport "$SIM_PORT"

touch "$HOME_DIR/halvoranwache.log"
# The service's log is Windows-1252; the terminal gets UTF-8, line by line as it comes. The
# stand-in's count of life-sign answers (a line every second) stays in its log.
tail -n +1 -F "$HOME_DIR/halvoranwache.log" "$DEMO/qanserver-sim.log" 2>/dev/null > >(
  while IFS= read -r line; do
    case $line in "ACK "*) ;; *) iconv -c -f WINDOWS-1252 -t UTF-8 <<<"$line" ;; esac
  done
) &
TAIL_PID=$!

cat <<TXT

halvoranwache demo
  program folder:  $HOME_DIR
  service log:     $HOME_DIR/halvoranwache.log
  stand-in log:    $DEMO/qanserver-sim.log (telegrams the central server received)
  database:        QANdb on 127.0.0.1:$MDB_PORT (tester/testpw)
Press Ctrl-C to stop.

TXT
status=0
"$BUILD/halvoranwache" --home "$HOME_DIR" || status=$?
sleep 0.3  # lets tail show the last lines
exit $status
