#!/usr/bin/env bash
# Writes the demo's program folder: the rule files of sample/programmordner (only those that are
# missing, so that rule files changed by hand stay), listdir.dat, a key file with a new pass
# phrase readable by the owner only (when there is none), the watched directory "eingang", and
# an ini file that connects to the given database and central-server stand-in with the
# directory watch on (written anew every time, as the ports change).
#   tools/demo/home.sh HOME DB_PORT SIM_PORT [DB_NAME [DB_USER DB_PASSWORD]]
# DB_NAME is QANdb unless given, the user tester/testpw as tools/servers/mariadb.sh creates it.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
USAGE="usage: home.sh HOME DB_PORT SIM_PORT [DB_NAME [DB_USER DB_PASSWORD]]"
HOME_DIR=${1:?$USAGE}
DB_PORT=${2:?$USAGE}
SIM_PORT=${3:?$USAGE}
DB_NAME=${4:-QANdb}
DB_USER=${5:-tester}
DB_PASSWORD=${6:-testpw}

mkdir -p "$HOME_DIR/eingang"
HOME_DIR=$(cd "$HOME_DIR" && pwd)
for f in "$ROOT"/sample/programmordner/*; do
  name=$(basename "$f")
  [ "$name" = halvoranwache.ini ] || [ -e "$HOME_DIR/$name" ] || cp "$f" "$HOME_DIR/$name"
done

cat >"$HOME_DIR/halvoranwache.ini" <<INI
; The demo's settings, written by tools/demo/home.sh at every start of the demo.
[Database]
Database=$DB_NAME
Hostname=127.0.0.1
Port=$DB_PORT
User=$DB_USER
Passwort=$DB_PASSWORD
[QAN-Server]
Host=127.0.0.1
Port=$SIM_PORT
[Checkdir]
Aktiv=1
Dir=$HOME_DIR/eingang
UTF8Decode=1
[CheckHausnummer]
Aktiv=1
INI

# The service refuses a key file that others can read.
if [ ! -e "$HOME_DIR/halvoranwache.key" ]; then
  (
    umask 077
    passphrase=$(tr -dc 'a-z0-9' </dev/urandom | head -c 48 || true)
    infix=$(tr -dc 'A-Z' </dev/urandom | head -c 3 || true)
    printf '[Secrets]\nPassphrase=%s\nChecksumInfix=%s\n' "$passphrase" "$infix" \
      >"$HOME_DIR/halvoranwache.key"
  )
fi
