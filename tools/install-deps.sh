#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests, the benchmarks and the demo need.
# Idempotent and quiet: does nothing when everything is installed. Never starts the packages'
# system services (a policy-rc.d that refuses is put in place for the install).
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ make pkg-config clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  # the Debian package (dpkg-shlibdeps)
  dpkg-dev
  # libraries
  libmariadb-dev libssl-dev libpcre2-dev libasio-dev libsystemd-dev libpugixml-dev
  libcurl4-openssl-dev libgmime-3.0-dev
  # servers and tools for the tests and the demo
  mariadb-server mariadb-client proj-bin openssl locales iproute2 tinyproxy socat
  dovecot-imapd dovecot-pop3d
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
policy=/usr/sbin/policy-rc.d
placed=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod +x "$policy"
  placed=1
fi
trap '[ $placed -eq 1 ] && $SUDO rm -f "$policy"' EXIT
# apt-get waits for dpkg's lock when installing, but apt-get update gives up at once when the
# package lists are locked, as they are while a freshly booted machine runs its daily apt job:
# wait for that lock here as long as the install waits for dpkg's (10 minutes).
for try in $(seq 1 120); do
  out=$($SUDO env LC_ALL=C apt-get update -qq 2>&1) && break
  if [ "$try" -eq 120 ] || ! grep -q 'Could not get lock' <<<"$out"; then
    echo "$out" >&2
    exit 1
  fi
  [ "$try" -eq 1 ] && echo "waiting for the lock of the package lists ..."
  sleep 5
done
[ -z "$out" ] || echo "$out" >&2
# Through env, so that sudo does not drop it: a debconf question would wait unseen for an
# answer, as the output goes to /dev/null.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  --no-install-recommends "${missing[@]}" >/dev/null
