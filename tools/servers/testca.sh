#!/usr/bin/env bash
# A test certificate authority and a server certificate it signed, for servers the tests start.
#   testca.sh DIR   creates DIR/ca.crt, ca.key, server.crt, server.key (for localhost and
#                   127.0.0.1) unless they exist. Clients verify against ca.crt only.
set -euo pipefail
D=${1:?usage: testca.sh DIR}
mkdir -p "$D"
cd "$D"
[ -s server.crt ] && [ -s ca.crt ] && exit 0
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=halvoranwache test CA" \
  -keyout ca.key -out ca.crt -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr \
  2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n' >server.ext
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 3650 \
  -extfile server.ext -out server.crt 2>/dev/null
chmod 600 ca.key server.key
