# Sourced by the benchmark scripts: keeps the MariaDB that HW_TEST_MDB_HOST/PORT/USER/PASSWORD
# name, or else starts a throw-away server in build/bench/mdb, stopped again when the script that
# sourced this exits, and exports its connection; mdb_sql runs the mariadb client on it. Needs
# ROOT (the source tree).
if [ -z "${HW_TEST_MDB_PORT:-}" ]; then
  DIR=$ROOT/build/bench/mdb
  trap '"$ROOT/tools/servers/mariadb.sh" stop "$DIR"' EXIT
  eval "$("$ROOT/tools/servers/mariadb.sh" up "$DIR")"
  export HW_TEST_MDB_HOST=127.0.0.1 HW_TEST_MDB_PORT=$MDB_PORT HW_TEST_MDB_USER=tester
  export HW_TEST_MDB_PASSWORD=testpw
fi
mdb_sql() {
  MYSQL_PWD=$HW_TEST_MDB_PASSWORD mariadb --host="$HW_TEST_MDB_HOST" --port="$HW_TEST_MDB_PORT" \
    --user="$HW_TEST_MDB_USER" "$@"
}
