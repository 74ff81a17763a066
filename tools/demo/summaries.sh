#!/usr/bin/env bash
# The demo's narrator, started by tools/demo.sh beside the service. It waits until the service
# runs and the central-server stand-in hears from it, drops the two sample alarms of
# sample/alarme into the watched directory one after the other (with this run's control-centre
# number and time, so that the first opens a new incident on every run and the second updates
# it), and prints a short summary of every alarm the service takes over, also of those dropped by
# hand: incident number, keyword, address, coordinates with their source, the units the alarm
# sent and the tasks it added (from the database), and the telegrams the stand-in received (from
# its output). Runs until it is ended.
#   tools/demo/summaries.sh HOME SIM_LOG MY_CNF
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HOME_DIR=${1:?usage: summaries.sh HOME SIM_LOG MY_CNF}
SIM_LOG=${2:?usage: summaries.sh HOME SIM_LOG MY_CNF}
MY_CNF=${3:?usage: summaries.sh HOME SIM_LOG MY_CNF}
INBOX=$HOME_DIR/eingang
SAMPLES=("$ROOT/sample/alarme/alarm-1-neu.txt" "$ROOT/sample/alarme/alarm-2-nachalarmierung.txt")
ENR=$(date +%Y-%m%d%H%M%S)

# Milliseconds since the epoch.
now() { echo $((${EPOCHREALTIME/./} / 1000)); }

# sql STATEMENT: the rows of STATEMENT, tab-separated.
sql() { mariadb --defaults-file="$MY_CNF" --default-character-set=utf8mb4 -B -N QANdb -e "$1"; }

# The highest IDs of unit records and tasks when the last summary was printed: what lies above
# them came with the alarms summarised next.
marks() {
  read -r em_mark task_mark < <(sql "SELECT (SELECT IFNULL(MAX(ID), 0) FROM EM_EINSAETZE),
                                            (SELECT IFNULL(MAX(ID), 0) FROM AUFGABEN)")
}

# listed LABEL: the lines of standard input under LABEL, or "none".
listed() {
  local label=$1 line
  while IFS= read -r line; do
    printf '  %-22s %s\n' "$label" "$line"
    label=''
  done
  if [ -n "$label" ]; then printf '  %-22s none\n' "$label"; fi
}

# drop FILE: puts the sample into the watched directory in one step (a rename), with this run's
# control-centre number and alarm time, under a name of this run (the service never replaces a
# file in "old").
drop() {
  local name tmp
  name=$(basename "$1" .txt)-$ENR.txt
  tmp=$HOME_DIR/.$name
  LC_ALL=C sed -e "s/^\(Einsatznummer *: \)[0-9-]*/\1$ENR/" \
    -e "s/^\(Alarmzeit *: \)[0-9.]* [0-9:]*/\1$(date '+%d.%m.%Y %H:%M:%S')/" "$1" >"$tmp"
  mv "$tmp" "$INBOX/$name"
  printf '\n>>> dropped %s into %s\n' "$name" "$INBOX"
}

# summary NUMBER KIND TELEGRAMS...: the incident as the database holds it now.
summary() {
  local nr=$1 kind=$2
  shift 2
  local enr stichwort klartext prio status strasse ort objekt lat lon quelle
  IFS=$'\t' read -r enr stichwort klartext prio status strasse ort objekt lat lon quelle < <(
    sql "
      SELECT IFNULL(interne_nummer, '-'), IFNULL(STICHWORT, '-'), IFNULL(STICHWORT_KLARTEXT, '-'),
             IFNULL(prioritaet, '-'), IFNULL(STATUS, '-'),
             IFNULL(CONCAT_WS(' ', STRASSE, HAUSNUMMER), '-'),
             IFNULL(CONCAT_WS('-', ORT, NULLIF(ORTSTEIL, '')), '-'), IFNULL(OBJEKTNAME, '-'),
             IFNULL(KOORDY, '-'), IFNULL(KOORDX, '-'), IFNULL(KOORD_SOURCE, 'none')
      FROM EINSAETZE WHERE EINSATZNUMMER = $nr")
  printf '\n=== incident %s (%s) ===\n' "$nr" "$kind"
  printf '  control-centre number  %s\n' "$enr"
  printf '  keyword                %s, %s (priority %s, status %s)\n' "$stichwort" "$klartext" \
    "$prio" "$status"
  printf '  address                %s, %s (%s)\n' "$strasse" "$ort" "$objekt"
  printf '  coordinates            lat %s, lon %s (source: %s)\n' "$lat" "$lon" "$quelle"
  # The units this alarm sent: by the rule file emdispo.txt or by the dispatch proposal.
  sql "SELECT CONCAT(R.RUFNAME, ' (', IFNULL(EM.TYP, '-'), ', ', IFNULL(EM.WACHE, '-'), ')')
       FROM EM_EINSAETZE R LEFT JOIN EINSATZMITTEL EM ON EM.RUFNAME = R.RUFNAME
       WHERE R.EINSATZNUMMER = $nr AND R.ID > $em_mark ORDER BY R.ID" | listed 'units sent'
  # The tasks it added: the rule file aufgaben.txt's, the proposal's, the opening tasks; what
  # became of each.
  sql "SELECT CONCAT(TEXT, ' (', CASE WHEN ANST_ID = -20 THEN 'proposal message'
                                      WHEN CLOSE_TIME IS NOT NULL THEN 'done'
                                      WHEN FREE = 1 THEN 'released for alarming'
                                      ELSE 'open' END, ')')
       FROM AUFGABEN WHERE EINSATZNUMMER = $nr AND ID > $task_mark ORDER BY ID" | listed tasks
  printf '  telegrams received     %s\n' "$1"
  shift
  local t
  for t in "$@"; do printf '                         %s\n' "$t"; done
}

# Ready when the service answered the stand-in's configuration telegram: its start sequence,
# the directory watch included, has run by then.
for _ in $(seq 600); do
  grep -q '^TELEGRAMM KONFIG|USER|' "$SIM_LOG" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q '^TELEGRAMM KONFIG|USER|' "$SIM_LOG" 2>/dev/null; then
  echo "The service did not connect to the central-server stand-in within a minute; see" \
    "$HOME_DIR/halvoranwache.log." >&2
  exit 1
fi

seen=0        # lines of the stand-in's output read so far
telegrams=()  # received since the last summary
incidents=()  # "NUMBER KIND" of the incidents announced since the last summary
last=0        # when the last telegram came
next=0        # the sample to drop next
marks
drop "${SAMPLES[next++]}"
while sleep 0.2; do
  while IFS= read -r line; do
    seen=$((seen + 1))
    case $line in
      "TELEGRAMM KONFIG|"*) continue ;;  # the link's own handshake
      "TELEGRAMM EINSATZ|NEW|"*) incidents+=("${line##*|} new") ;;
      "TELEGRAMM EINSATZ|UPDATE|"*) incidents+=("${line##*|} update") ;;
      "TELEGRAMM "*) ;;
      *) continue ;;
    esac
    telegrams+=("${line#TELEGRAMM }")
    last=$(now)
  done < <(tail -n +$((seen + 1)) "$SIM_LOG")
  # An alarm's telegrams are complete when the stand-in has been quiet for a second and a half:
  # the service sends them all while it takes the alarm over.
  if [ ${#incidents[@]} -gt 0 ] && [ $(($(now) - last)) -ge 1500 ]; then
    for incident in "${incidents[@]}"; do
      summary "${incident% *}" "${incident#* }" "${telegrams[@]}"
    done
    marks
    telegrams=()
    incidents=()
    if [ $next -lt ${#SAMPLES[@]} ]; then
      sleep 2
      drop "${SAMPLES[next++]}"
    else
      printf '\nDrop an alarm text of your own into %s to see it taken over.\n' "$INBOX"
    fi
  fi
done
