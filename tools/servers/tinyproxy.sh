#!/usr/bin/env bash
# A throw-away HTTP proxy (tinyproxy) with basic authentication on 127.0.0.1, in its own folder,
# for the tests of requests that go through a proxy.
#   tinyproxy.sh up DIR [PORT]   stop the proxy of DIR if one runs, wipe DIR, start a proxy there;
#                                prints PROXY_DIR=... PROXY_PORT=... PROXY_USER=...
#                                PROXY_PASSWORD=... (eval-able)
#   tinyproxy.sh stop DIR        stop the proxy of DIR
# It takes requests from 127.0.0.1 only, with user 'proxyuser' and password 'pr0xy-Geheim7'.
# A wrong password gets CONNECT 401, no credentials 407. Its log is DIR/tinyproxy.log.
set -euo pipefail
. "$(dirname "$0")/common.sh"
export PATH=$PATH:/usr/sbin

cmd=${1:?usage: tinyproxy.sh up|stop DIR [PORT]}
D=$(realpath -m "${2:?usage: tinyproxy.sh up|stop DIR [PORT]}")
USER_NAME=proxyuser
PASSWORD=pr0xy-Geheim7

stop_proxy() {
  stop_pidfile "$D/tinyproxy.pid" "tinyproxy -d -c $D/tinyproxy.conf"
}

case "$cmd" in
  stop) stop_proxy ;;
  up)
    stop_proxy
    PORT=${3:-$(freeports 1)}
    rm -rf "$D"
    mkdir -p "$D"
    cat >"$D/tinyproxy.conf" <<CONF
Port $PORT
Listen 127.0.0.1
Timeout 30
BasicAuth $USER_NAME $PASSWORD
Allow 127.0.0.1
LogFile "$D/tinyproxy.log"
LogLevel Info
MaxClients 20
CONF
    # -d: in the foreground, so that the pid is the proxy's own.
    tinyproxy -d -c "$D/tinyproxy.conf" </dev/null >"$D/stdout.log" 2>&1 &
    echo $! >"$D/tinyproxy.pid"
    if ! waitport "$PORT"; then
      cat "$D/stdout.log" "$D/tinyproxy.log" >&2 2>/dev/null || true
      stop_proxy
      echo "tinyproxy did not start in $D" >&2
      exit 1
    fi
    echo "PROXY_DIR=$D PROXY_PORT=$PORT PROXY_USER=$USER_NAME PROXY_PASSWORD=$PASSWORD"
    ;;
  *) echo "usage: tinyproxy.sh up|stop DIR [PORT]" >&2; exit 2 ;;
esac
