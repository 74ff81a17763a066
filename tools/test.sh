#!/usr/bin/env bash
# The test command: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, starts the real servers the tests need on 127.0.0.1, runs every
# test with CTest, builds the Debian package and runs the programs installed from it
# (tools/package-test.sh), runs each fuzzer for a short time, and stops every server it started,
# also when a test fails.
#   HW_FUZZ_SECONDS   seconds per fuzz target (default 10; 0 skips fuzzing)
#   HW_JOBS           parallel build and test jobs (default: number of cores)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. tools/servers/common.sh

JOBS=${HW_JOBS:-$(nproc)}
BUILD=$ROOT/build/test
FUZZ_BUILD=$ROOT/build/fuzz
SERVERS=$BUILD/servers

tools/install-deps.sh

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DHW_SANITIZE=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"

cleanup() {
  tools/servers/dovecot.sh stop "$SERVERS/dovecot-plain" || true
  tools/servers/dovecot.sh stop "$SERVERS/dovecot" || true
  tools/servers/tinyproxy.sh stop "$SERVERS/tinyproxy" || true
  tools/servers/mariadb.sh stop "$SERVERS/mariadb" || true
}
trap cleanup EXIT

tools/servers/testca.sh "$SERVERS/pki"
eval "$(MDB_TLS_DIR=$SERVERS/pki tools/servers/mariadb.sh up "$SERVERS/mariadb")"
export HW_TEST_MDB_DIR=$MDB_DIR HW_TEST_MDB_PORT=$MDB_PORT HW_TEST_MDB_HOST=127.0.0.1
export HW_TEST_MDB_USER=tester HW_TEST_MDB_PASSWORD=testpw HW_TEST_MDB_CA=$SERVERS/pki/ca.crt
eval "$(tools/servers/tinyproxy.sh up "$SERVERS/tinyproxy")"
export HW_TEST_PROXY_PORT=$PROXY_PORT HW_TEST_PROXY_USER=$PROXY_USER HW_TEST_PROXY_PASSWORD=$PROXY_PASSWORD
export HW_TEST_PKI_DIR=$SERVERS/pki
eval "$(tools/servers/dovecot.sh up "$SERVERS/dovecot" "$SERVERS/pki")"
export HW_TEST_DC_DIR=$DC_DIR HW_TEST_DC_POP3=$DC_POP3 HW_TEST_DC_POP3S=$DC_POP3S
export HW_TEST_DC_IMAP=$DC_IMAP HW_TEST_DC_IMAPS=$DC_IMAPS
# A second Dovecot without TLS, whose plain ports offer no STARTTLS.
eval "$(tools/servers/dovecot.sh up "$SERVERS/dovecot-plain")"
export HW_TEST_DC_PLAIN_DIR=$DC_DIR HW_TEST_DC_PLAIN_POP3=$DC_POP3 HW_TEST_DC_PLAIN_IMAP=$DC_IMAP
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" || status=1
# The Debian package of a plain build, unpacked into a scratch root and run from there.
tools/package-test.sh "$ROOT/build/package" || status=1

FUZZ_SECONDS=${HW_FUZZ_SECONDS:-10}
if [ "$FUZZ_SECONDS" -gt 0 ] && [ -n "$(ls fuzz/*.cpp 2>/dev/null)" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHW_FUZZ=ON -DHW_SANITIZE=OFF >/dev/null
  cmake --build "$FUZZ_BUILD" -j "$JOBS"
  for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    corpus=$FUZZ_BUILD/corpus/$name
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
    if "$FUZZ_BUILD/fuzz/$name" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 \
        -artifact_prefix="$FUZZ_BUILD/$name-" \
        "$corpus" "${seeds[@]}" >"$FUZZ_BUILD/$name.log" 2>&1; then
      echo "fuzz $name: ok (${FUZZ_SECONDS}s, $(grep -c '' "$FUZZ_BUILD/$name.log") lines of log)"
    else
      echo "fuzz $name: FAILED"; tail -n 40 "$FUZZ_BUILD/$name.log"; status=1
    fi
  done
fi
exit $status
