#!/usr/bin/env bash
# A throw-away MariaDB server on 127.0.0.1 in its own folder, for tests and the demo.
#   mariadb.sh up DIR [PORT]   wipe DIR, create a server there and start it; prints
#                              MDB_DIR=... MDB_PORT=... MDB_SOCK=... (eval-able). With
#                              MDB_TLS_DIR set (ca.crt, server.crt, server.key, see
#                              testca.sh) the server offers TLS.
#   mariadb.sh start DIR       start the server of DIR again (same data and port)
#   mariadb.sh stop DIR        stop the server of DIR
# The user 'tester'/'testpw' may create and use any database and create accounts of its own (tests
# that need an account with a password of their own). Table names are case-insensitive.
# The server runs as the user who starts it, and that user (root or not) is the administrator:
# `mariadb --defaults-file=DIR/my.cnf` logs in as them over the socket, without a password.
set -euo pipefail
. "$(dirname "$0")/common.sh"
export PATH=$PATH:/usr/sbin

cmd=${1:?usage: mariadb.sh up|start|stop DIR [PORT]}
ME=$(id -un)
D=$(realpath -m "${2:?usage: mariadb.sh up|start|stop DIR [PORT]}")

stop_server() {
  stop_pidfile "$D/mariadbd.pid" "mariadbd --defaults-file=$D/my.cnf"
}

start_server() {
  mariadbd --defaults-file="$D/my.cnf" </dev/null >"$D/stdout.log" 2>&1 &
  local pid=$! i
  for i in $(seq 1 600); do
    mariadb-admin --defaults-file="$D/my.cnf" ping >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$D/error.log" >&2; return 1; }
    sleep 0.05
  done
  echo "mariadb did not start in $D" >&2
  return 1
}

case "$cmd" in
  stop) stop_server ;;
  start) start_server ;;
  up)
    stop_server
    PORT=${3:-$(freeports 1)}
    rm -rf "$D"
    mkdir -p "$D/data" "$D/tmp"
    cat >"$D/my.cnf" <<CNF
[client-server]
socket=$D/mariadbd.sock
port=$PORT
[client]
user=$ME
[mariadbd]
user=$ME
datadir=$D/data
tmpdir=$D/tmp
pid-file=$D/mariadbd.pid
log-error=$D/error.log
bind-address=127.0.0.1
lower_case_table_names=1
character-set-server=utf8mb4
collation-server=utf8mb4_unicode_ci
skip-name-resolve
skip-log-bin
innodb_buffer_pool_size=64M
innodb_log_file_size=16M
innodb_flush_log_at_trx_commit=2
innodb_doublewrite=0
CNF
    if [ -n "${MDB_TLS_DIR:-}" ]; then
      printf 'ssl-ca=%s/ca.crt\nssl-cert=%s/server.crt\nssl-key=%s/server.key\n' \
        "$MDB_TLS_DIR" "$MDB_TLS_DIR" "$MDB_TLS_DIR" >>"$D/my.cnf"
    fi
    mariadb-install-db --defaults-file="$D/my.cnf" --user="$ME" --skip-test-db \
      --auth-root-authentication-method=socket >"$D/install.log" 2>&1 ||
      { cat "$D/install.log" >&2; exit 1; }
    start_server
    mariadb --defaults-file="$D/my.cnf" <<SQL
CREATE USER IF NOT EXISTS 'tester'@'127.0.0.1' IDENTIFIED BY 'testpw';
CREATE USER IF NOT EXISTS 'tester'@'localhost' IDENTIFIED BY 'testpw';
GRANT ALL ON *.* TO 'tester'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL ON *.* TO 'tester'@'localhost' WITH GRANT OPTION;
SQL
    echo "MDB_DIR=$D MDB_PORT=$PORT MDB_SOCK=$D/mariadbd.sock"
    ;;
  *) echo "usage: mariadb.sh up|start|stop DIR [PORT]" >&2; exit 2 ;;
esac
