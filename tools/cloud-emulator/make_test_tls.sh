#!/usr/bin/env bash
# Makes a throw-away certificate authority and a server certificate for
# 127.0.0.1 and localhost signed by it, for the emulator's TLS (the forecast).
#   make_test_tls.sh DIR   -> DIR/ca.pem, DIR/server.pem, DIR/server.key
# The CA's private key is deleted once the server certificate is signed, so
# nothing else can ever be issued under it. Keeps an existing set that is
# still valid for a day.
set -euo pipefail
dir="${1:?usage: make_test_tls.sh DIR}"
umask 077
mkdir -p "$dir"
chmod 700 "$dir"
if [ -s "$dir/ca.pem" ] && [ -s "$dir/server.pem" ] && [ -s "$dir/server.key" ] \
   && openssl x509 -checkend 86400 -noout -in "$dir/server.pem" >/dev/null 2>&1; then
  exit 0
fi
work="$(mktemp -d "$dir/.make.XXXXXX")"
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 \
  -subj "/CN=Zelvori local emulator test CA" \
  -addext "basicConstraints=critical,CA:TRUE,pathlen:0" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" \
  "subjectAltName=IP:127.0.0.1,DNS:localhost" >"$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 30 \
  -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
mv "$work/ca.pem" "$work/server.pem" "$work/server.key" "$dir/"
chmod 644 "$dir/ca.pem" "$dir/server.pem"
chmod 600 "$dir/server.key"
