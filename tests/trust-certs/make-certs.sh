#!/usr/bin/env bash
# Makes a three-level chain for the trust store tests, which verify it without a
# handshake, so no keys are kept. The PEM files are committed; run this again only
# to replace them (needs the openssl command).
#
#   root.pem           "Korvanta Chain Root", self-signed
#   intermediate.pem   "Korvanta Chain Intermediate", a CA from the root
#   leaf.pem           DNS:localhost, from the intermediate
#
# Valid for 100 years so the committed files do not age.
set -euo pipefail
cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
days=36500

newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
ca_extensions=$'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign'
printf '%s\n' "$ca_extensions" >"$work/ca.ext"
printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n' >"$work/leaf.ext"

newkey "$work/root-key.pem"
openssl req -x509 -new -key "$work/root-key.pem" -sha256 -days "$days" -subj "/CN=Korvanta Chain Root" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out root.pem

newkey "$work/intermediate-key.pem"
openssl req -new -key "$work/intermediate-key.pem" -subj "/CN=Korvanta Chain Intermediate" -out "$work/intermediate.csr"
openssl x509 -req -in "$work/intermediate.csr" -CA root.pem -CAkey "$work/root-key.pem" -CAcreateserial \
    -CAserial "$work/root.srl" -sha256 -days "$days" -extfile "$work/ca.ext" -out intermediate.pem 2>/dev/null

newkey "$work/leaf-key.pem"
openssl req -new -key "$work/leaf-key.pem" -subj "/CN=localhost" -out "$work/leaf.csr"
openssl x509 -req -in "$work/leaf.csr" -CA intermediate.pem -CAkey "$work/intermediate-key.pem" -CAcreateserial \
    -CAserial "$work/intermediate.srl" -sha256 -days "$days" -extfile "$work/leaf.ext" -out leaf.pem 2>/dev/null
