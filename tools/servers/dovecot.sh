#!/usr/bin/env bash
# A throw-away Dovecot (POP3 and IMAP) on 127.0.0.1 in its own folder, for the mail intake's tests.
#   dovecot.sh up DIR [PKI_DIR]   stop the Dovecot of DIR if one runs, wipe DIR, start one there.
#                                 With PKI_DIR (ca.crt, server.crt, server.key, see testca.sh):
#                                 plain ports offering STARTTLS and implicit-TLS ports; without:
#                                 plain ports only, which offer no STARTTLS. Prints DC_DIR=...
#                                 DC_POP3=... DC_IMAP=... and, with TLS, DC_POP3S=... DC_IMAPS=...
#   dovecot.sh stop DIR           stop the Dovecot of DIR
# Any user name logs in with the password 'testpw', and a user with a file DIR/passwd/USER (one line
# "USER:{PLAIN}password", read at every login) with that password too; its mailbox is the maildir
# DIR/home/USER/Maildir, which belongs to 'nobody' (mail processes may not run as root). Tests
# deliver a mail by writing it into tmp/ and renaming it into new/. Its log is DIR/dovecot.log.
# For the IMAP tests: when DIR/home/USER/rawlog exists, every IMAP session of USER writes the
# commands it received there (one *.in file per login); when DIR/home/USER/alert.txt exists, every
# IMAP login of USER gets its text as an untagged "* OK [ALERT] ..." line.
# The server's processes run as other accounts, so every folder above its folder must be o+x: when
# one above DIR is not, the server lives in a folder under /tmp instead, which DIR/elsewhere names
# (and DC_DIR prints).
set -euo pipefail
. "$(dirname "$0")/common.sh"
export PATH=$PATH:/usr/sbin

usage="usage: dovecot.sh up DIR [PKI_DIR] | stop DIR"
cmd=${1:?$usage}
D=$(realpath -m "${2:?$usage}")

GIVEN=$D
[ -f "$GIVEN/elsewhere" ] && D=$(cat "$GIVEN/elsewhere")

stop_server() {
  stop_pidfile "$D/run/master.pid" "dovecot -c $D/dovecot.conf"
}

# True when the processes of other accounts can reach folder $1.
reachable() {
  local p=$1
  while [ "$p" != / ]; do
    [ -d "$p" ] && [ $((0$(stat -c %a "$p") & 1)) -eq 0 ] && return 1
    p=$(dirname "$p")
  done
  return 0
}

case "$cmd" in
  stop)
    stop_server
    if [ "$D" != "$GIVEN" ]; then rm -rf "$D" "$GIVEN/elsewhere"; fi
    ;;
  up)
    stop_server
    if [ "$D" != "$GIVEN" ]; then rm -rf "$D"; fi
    rm -rf "$GIVEN"
    D=$GIVEN
    if ! reachable "$(dirname "$GIVEN")"; then
      mkdir -p "$GIVEN"
      D=$(mktemp -d /tmp/hw-dovecot.XXXXXX)
      echo "$D" >"$GIVEN/elsewhere"
    fi
    mkdir -p "$D/run" "$D/state" "$D/home" "$D/passwd"
    chmod 755 "$D"
    chown nobody:nogroup "$D/home"
    cat >"$D/postlogin.sh" <<'SCRIPT'
#!/bin/sh
# Runs before each IMAP session; what it prints reaches the client.
if [ -f "$HOME/alert.txt" ]; then printf '* OK [ALERT] %s\r\n' "$(cat "$HOME/alert.txt")"; fi
exec "$@"
SCRIPT
    chmod 755 "$D/postlogin.sh"
    if [ -n "${3:-}" ]; then
      PKI=$(realpath "$3")
      read -r POP3 IMAP POP3S IMAPS <<<"$(freeports 4)"
      TLS="ssl = yes
ssl_cert = <$PKI/server.crt
ssl_key = <$PKI/server.key
ssl_min_protocol = TLSv1.2"
      POP3S_LISTENER="inet_listener pop3s {
    port = $POP3S
    ssl = yes
  }"
      IMAPS_LISTENER="inet_listener imaps {
    port = $IMAPS
    ssl = yes
  }"
    else
      read -r POP3 IMAP <<<"$(freeports 2)"
      TLS="ssl = no"
      POP3S_LISTENER="inet_listener pop3s {
    port = 0
  }"
      IMAPS_LISTENER="inet_listener imaps {
    port = 0
  }"
    fi
    cat >"$D/dovecot.conf" <<CONF
base_dir = $D/run
state_dir = $D/state
log_path = $D/dovecot.log
instance_name = dovecot-test-$(basename "$D")-$$
protocols = imap pop3
listen = 127.0.0.1
mail_uid = nobody
mail_gid = nogroup
first_valid_uid = 1
mail_location = maildir:$D/home/%u/Maildir
disable_plaintext_auth = no
auth_mechanisms = plain login
passdb {
  driver = passwd-file
  args = $D/passwd/%u
}
passdb {
  driver = static
  args = password=testpw
}
userdb {
  driver = static
  args = home=$D/home/%u
}
$TLS
# No growing wait for every login after a failed one (tests try wrong passwords on purpose).
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
pop3_uidl_format = %08Xu%08Xv
protocol imap {
  rawlog_dir = %h/rawlog
}
service imap {
  executable = imap postlogin
}
service postlogin {
  executable = script-login $D/postlogin.sh
  unix_listener postlogin {
  }
}
service imap-login {
  inet_listener imap {
    port = $IMAP
  }
  $IMAPS_LISTENER
}
service pop3-login {
  inet_listener pop3 {
    port = $POP3
  }
  $POP3S_LISTENER
}
CONF
    # Daemonises; its stderr must not be the caller's, or a pipe reading it never ends.
    dovecot -c "$D/dovecot.conf" </dev/null >"$D/stderr.log" 2>&1 ||
      { cat "$D/stderr.log" >&2; exit 1; }
    for p in $POP3 $IMAP ${POP3S:-} ${IMAPS:-}; do
      waitport "$p" || { cat "$D/stderr.log" "$D/dovecot.log" >&2 2>/dev/null; stop_server; exit 1; }
    done
    echo "DC_DIR=$D DC_POP3=$POP3 DC_IMAP=$IMAP${POP3S:+ DC_POP3S=$POP3S DC_IMAPS=$IMAPS}"
    ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
