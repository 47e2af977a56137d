#!/bin/sh
# Makes a test CA and a server certificate for localhost / 127.0.0.1 signed
# by it, in OUTDIR: ca.pem, ca.key, server.pem, server.key.
# Idempotent: a set that still verifies and stays valid for a day is kept.
set -eu

out=${1:?usage: test-ca.sh OUTDIR}
mkdir -p "$out"

if [ -f "$out/ca.pem" ] && [ -f "$out/server.pem" ] && [ -f "$out/server.key" ] &&
   openssl verify -CAfile "$out/ca.pem" "$out/server.pem" >/dev/null 2>&1 &&
   openssl x509 -in "$out/server.pem" -noout -checkend 86400 >/dev/null 2>&1; then
  exit 0
fi

# Built aside and moved in, so no reader sees a half-written file.
work=$(mktemp -d "$out/.make.XXXXXX")
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -keyout "$work/ca.key" -out "$work/ca.pem" -days 3650 -subj "/CN=Ledrona Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -keyout "$work/server.key" -out "$work/server.csr" -subj "/CN=localhost" 2>/dev/null

cat >"$work/server.ext" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1
EXT
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -days 825 -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null

chmod 600 "$work/ca.key" "$work/server.key"
for f in ca.key server.key ca.pem server.pem; do
  mv -f "$work/$f" "$out/$f"
done
