#!/usr/bin/env bash
# Builds the Debian package from a plain build (no options: the release build), unpacks it into a
# scratch root, and runs the installed programs from there: `halvoranwache --version`, and
# `halvoranwache --check` on the installed sample program folder, given a key file and the
# connection to a database with the stand-in schema, and with the Gauss-Krüger conversion on, so
# that the check also finds geowandler beside the installed halvoranwache; then `--install` into
# a scratch unit folder. Fails when any of it fails.
#   tools/package-test.sh [BUILD]     (default build/package)
# Needs the test command's MariaDB: HW_TEST_MDB_DIR, _PORT, _USER, _PASSWORD.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=${1:-$ROOT/build/package}
: "${HW_TEST_MDB_DIR:?start the test MariaDB first, as tools/test.sh does}"

cmake -S . -B "$BUILD" -DHW_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${HW_JOBS:-$(nproc)}" >/dev/null
rm -f "$BUILD"/halvoranwache_*.deb
if ! (cd "$BUILD" && cpack -G DEB) >"$BUILD/cpack.log" 2>&1; then
  cat "$BUILD/cpack.log" >&2
  exit 1
fi
deb=$(ls "$BUILD"/halvoranwache_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends | sed 's/^/  /'
dpkg-deb --contents "$deb" | awk '{print "  " $NF}'

SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
dpkg-deb --extract "$deb" "$SCRATCH/root"
bin=$SCRATCH/root/usr/bin
home=$SCRATCH/root/usr/share/halvoranwache/programmordner

version=$("$bin/halvoranwache" --version)
[ "$version" = "Halvoranwache (2024.01.01)" ] || { echo "wrong --version: $version" >&2; exit 1; }
echo "installed halvoranwache --version: $version"

# What the administrator adds to the installed sample: the key file, the database connection.
(umask 077 && printf '[Secrets]\nPassphrase=%s\n' "$(printf 'k%.0s' $(seq 48))" \
  >"$home/halvoranwache.key")
db=hw_package_check
sql() { mariadb --defaults-file="$HW_TEST_MDB_DIR/my.cnf" "$@"; }
sql -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
sql "$db" <db/schema.sql
sed -i -e "s/^Database=.*\r\$/Database=$db\r/" \
  -e "0,/^Port=/s/^Port=[0-9]*/Port=$HW_TEST_MDB_PORT/" \
  -e "s/^User=.*\r\$/User=$HW_TEST_MDB_USER\r/" \
  -e "s/^Passwort=.*\r\$/Passwort=$HW_TEST_MDB_PASSWORD\r/" \
  -e "/^\[KonvertGK\]/,/^Aktiv=/s/^Aktiv=0/Aktiv=1/" "$home/halvoranwache.ini"
echo "installed halvoranwache --check --home $home:"
if ! "$bin/halvoranwache" --check --home "$home" | sed 's/^/  /'; then
  echo "the installed sample program folder does not pass --check" >&2
  exit 1
fi

"$bin/halvoranwache" --install --home "$home" --user root --unit-dir "$SCRATCH/units" >/dev/null
grep -qxF "ExecStart=\"$bin/halvoranwache\" --home \"$home\"" \
  "$SCRATCH/units/QANeinsatzservice.service" ||
  { echo "the unit does not start the installed halvoranwache" >&2; exit 1; }
echo "package: ok"
