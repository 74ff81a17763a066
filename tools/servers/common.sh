# Shell helpers shared by the server scripts (source this file).

# freeports N: N distinct TCP ports that nothing listens on now (random, 20000-59999).
freeports() {
  local out="" p
  while [ "$(wc -w <<<"$out")" -lt "${1:-1}" ]; do
    p=$((20000 + RANDOM % 40000))
    case " $out " in *" $p "*) continue ;; esac
    ss -Htan "sport = :$p" | grep -q . || out="$out $p"
  done
  echo $out
}

# waitport PORT: waits up to 5 s until something accepts on 127.0.0.1:PORT.
waitport() {
  local i
  for i in $(seq 1 250); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.02
  done
  return 1
}

# stop_pid PID [SIGNAL]: signals PID and waits until it is gone (a zombie counts as gone).
stop_pid() {
  local pid=$1 i
  kill -"${2:-TERM}" "$pid" 2>/dev/null || return 0
  for i in $(seq 1 200); do
    [ -e "/proc/$pid" ] || return 0
    grep -q '^State:[[:space:]]*Z' "/proc/$pid/status" 2>/dev/null && return 0
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
}

# stop_pidfile FILE PATTERN: stops the process whose pid FILE holds, if its command line still
# contains PATTERN (so that a pid reused by another program is left alone), and removes FILE.
stop_pidfile() {
  local pid
  # No pid file, or it vanished just now: the server is not running or is ending by itself.
  pid=$(cat "$1" 2>/dev/null) || return 0
  if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$2"; then
    stop_pid "$pid" TERM
  fi
  rm -f "$1"
}
