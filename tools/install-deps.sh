#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests, the benchmarks and the demo need.
# Idempotent and quiet: does nothing when everything is installed. Never starts the packages'
# system services (a policy-rc.d that refuses is put in place for the install).
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ make pkg-config clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libmariadb-dev libssl-dev libpcre2-dev libasio-dev libcurl4-openssl-dev libgmime-3.0-dev
  libpugixml-dev libsystemd-dev
  # servers and tools for the tests and the demo
  mariadb-server mariadb-client dovecot-imapd dovecot-pop3d tinyproxy socat proj-bin openssl locales
  iproute2 curl ca-certificates python3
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
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  --no-install-recommends "${missing[@]}" >/dev/null
