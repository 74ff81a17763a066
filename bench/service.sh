#!/usr/bin/env bash
# The running service on each intake channel, through bench_service: for every channel of
# HW_CHANNELS the latency from an alarm's arrival to "EINSATZ|NEW|" at the central-server
# stand-in, then the service's memory and CPU time idle, after 100 and after 10000 alarms of the
# directory watch. Each run gets a database of its own (stand-in schema and demo data) on the
# MariaDB of bench/mariadb_env.sh and a program folder in <build folder>/service-bench with only
# that channel on; the mail channels use a throw-away Dovecot started here and stopped again.
#   bench/service.sh [build folder]     (default build/bench; plain build: -DHW_SANITIZE=OFF)
#   HW_CHANNELS       channels measured (default: file pop3 imap decoder sds; empty: none)
#   HW_ALARMS         alarms per channel (default 300; the mail channels take HW_MAIL_ALARMS, 60)
#   HW_CHECKTIME      Checktime of POP3 and IMAP in seconds (default 1)
#   HW_FOOTPRINT      alarm counts after which the footprint is taken (default 100,10000;
#                     empty: no footprint run)
#   HW_IDLE_SECONDS   length of each idle period of the footprint run (default 20)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/servers/common.sh"
# Absolute: the program folders written below name folders of it.
BUILD=$(realpath -m "${1:-$ROOT/build/bench}")
BIN=$BUILD/bench/bench_service
[ -x "$BIN" ] || { echo "missing $BIN: build the target bench_service" >&2; exit 2; }
CHANNELS=${HW_CHANNELS-file pop3 imap decoder sds}
CHECKTIME=${HW_CHECKTIME:-1}
FOOTPRINT=${HW_FOOTPRINT-100,10000}
WORK=$BUILD/service-bench
DC=""
cleanup() {
  if [ -n "$DC" ]; then "$ROOT/tools/servers/dovecot.sh" stop "$WORK/dovecot"; fi
}
trap cleanup EXIT
. "$ROOT/bench/mariadb_env.sh"
# mariadb_env.sh may have set its own trap for a server it started: run both.
trap 'cleanup; if [ -n "${DIR:-}" ]; then "$ROOT/tools/servers/mariadb.sh" stop "$DIR"; fi' EXIT

rm -rf "$WORK"
mkdir -p "$WORK"
case " $CHANNELS " in
  *" pop3 "* | *" imap "*)
    eval "$("$ROOT/tools/servers/dovecot.sh" up "$WORK/dovecot")"
    DC=$DC_DIR
    ;;
esac

# A mailbox of its own for `user` on that Dovecot; prints its maildir.
mailbox() {
  local box=$DC/home/$1/Maildir
  mkdir -p "$box/cur" "$box/new" "$box/tmp"
  chown -R nobody:nogroup "$DC/home/$1"
  echo "$box"
}

# A program folder with minimal rule files (the channel's own latency is measured; what rule
# files of real size add is bench_alarm's subject) and the settings of channel $2.
program_folder() {
  local home=$1 channel=$2 db=$3 sim_port=$4
  rm -rf "$home"
  mkdir -p "$home/eingang"
  cat >"$home/halvoranwache.ini" <<INI
[Database]
Database=$db
Hostname=$HW_TEST_MDB_HOST
Port=$HW_TEST_MDB_PORT
User=$HW_TEST_MDB_USER
Passwort=$HW_TEST_MDB_PASSWORD
[QAN-Server]
Host=127.0.0.1
Port=$sim_port
INI
  case $channel in
    file) printf '[Checkdir]\nAktiv=1\nDir=%s\n' "$home/eingang" ;;
    pop3 | imap)
      section=$(echo "$channel" | tr a-z A-Z)
      printf '[%s]\nAktiv=1\nChecktime=%s\nHost=127.0.0.1\nPort=%s\nUsername=bench%s\nPasswort=testpw\nSSL=0\n' \
        "$section" "$CHECKTIME" "$([ "$channel" = pop3 ] && echo "$DC_POP3" || echo "$DC_IMAP")" "$channel"
      ;;
    decoder) printf '[POCSAG]\nAktiv=1\nHost=127.0.0.1\nPort=%s\n' "$DECODER_PORT" ;;
    sds) printf '[CheckSDS]\nAktiv=1\nCheckAbsender=0\n' ;;
  esac >>"$home/halvoranwache.ini"
  (umask 077; printf '[Secrets]\nPassphrase=%s\nChecksumInfix=abc\n' \
    "$(tr -dc 'a-z0-9' </dev/urandom | head -c 48 || true)" >"$home/halvoranwache.key")
  : >"$home/listdir.dat"
  printf 'ENR: :=interne_nummer\r\nStichwort: :=STICHWORT\r\nOrt: :=ORT\r\nStrasse: :=STRASSE\r\nMeldung: :=MELDUNG\r\n' \
    >"$home/tags.txt"
  printf 'interne_nummer\r\nSTICHWORT\r\nSTRASSE\r\nORT\r\nMELDUNG\r\n' >"$home/pocsag_tags.txt"
  printf '1012301A\r\n' >"$home/riclist.txt"
  for empty in festtexte.txt pocsag_festtexte.txt replace.txt sql.txt; do : >"$home/$empty"; done
}

printf 'ENR: {n}\r\nStichwort: B2\r\nOrt: Musterstadt\r\nStrasse: Hauptstrasse 1\r\nMeldung: Rauch aus Dachstuhl\r\n' \
  >"$WORK/fax.txt"
printf '{n}*B2*Hauptstrasse 1*Musterstadt*Rauch aus Dachstuhl' >"$WORK/pager.txt"

# bench_service on channel $1 with the further options given.
run() {
  local channel=$1
  shift
  local db=hw_bench_$channel sim_port
  mdb_sql -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db CHARACTER SET utf8mb4"
  mdb_sql "$db" <"$ROOT/db/schema.sql"
  mdb_sql "$db" <"$ROOT/db/demo.sql"
  read -r sim_port DECODER_PORT <<<"$(freeports 2)"
  program_folder "$WORK/$channel" "$channel" "$db" "$sim_port"
  local alarm=$WORK/fax.txt
  case $channel in decoder | sds) alarm=$WORK/pager.txt ;; esac
  "$BIN" --home "$WORK/$channel" --sim-port "$sim_port" --channel "$channel" --alarm "$alarm" \
    --database "$db" --decoder-port "$DECODER_PORT" "$@"
}

for channel in $CHANNELS; do
  case $channel in
    file) run file --alarms "${HW_ALARMS:-300}" ;;
    pop3 | imap)
      echo "($channel: Checktime $CHECKTIME s, each alarm delivered after a random pause of up to that long)"
      run "$channel" --alarms "${HW_MAIL_ALARMS:-60}" --warmup 3 --spread-ms "$((CHECKTIME * 1000))" \
        --maildir "$(mailbox "bench$channel")"
      ;;
    # A pause after each alarm lets the service finish the rest of the read event or poll.
    decoder | sds) run "$channel" --alarms "${HW_ALARMS:-300}" --spread-ms 20 ;;
    *) echo "unknown channel $channel" >&2; exit 2 ;;
  esac
done
if [ -n "$FOOTPRINT" ]; then
  run file --footprint "$FOOTPRINT" --idle-seconds "${HW_IDLE_SECONDS:-20}"
fi
