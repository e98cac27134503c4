#!/usr/bin/env bash
# Makes the certificates of the loopback TLS peer. The PEM files are committed;
# run this again only to replace them (needs the openssl command).
#
#   ca.pem / ca-key.pem                  the test CA the client trusts (through
#                                        SSL_CERT_FILE in the tests' environment)
#   localhost.pem / localhost-key.pem    DNS:localhost and IP:127.0.0.1, from the CA
#   wrong-host.pem / wrong-host-key.pem  DNS:wrong-host.test only, from the CA
#   untrusted-ca.pem / -key.pem          a CA nobody trusts
#   untrusted.pem / untrusted-key.pem    DNS:localhost, from the untrusted CA
#   expired.pem / expired-key.pem        DNS:localhost, from the CA, expired in 2020
#   partial-wildcard.pem / -key.pem      DNS:a*.example.test only, from the CA
#   cn-only.pem / cn-only-key.pem        CN=aip.example.test, no subjectAltName, from the CA
#   wildcard.pem / wildcard-key.pem      DNS:*.example.test only, from the CA
#   address-as-name.pem / -key.pem       DNS:127.0.0.1 only (the address as a name), from the CA
#
# The good certificates are valid for 100 years so the committed files do not age.
# Only missing files are made: delete a certificate (and its key) to make it again,
# or all of them to start over with a new CA.
set -euo pipefail
cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

days=36500

newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

make_ca() {  # name subject
    [[ -e $1.pem ]] && return
    newkey "$1-key.pem"
    openssl req -x509 -new -key "$1-key.pem" -sha256 -days "$days" -subj "/CN=$2" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -out "$1.pem"
}

# leaf name ca subjectAltName [common name]; an empty subjectAltName leaves it out
make_leaf() {
    [[ -e $1.pem ]] && return
    newkey "$1-key.pem"
    openssl req -new -key "$1-key.pem" -subj "/CN=${4:-$1}" -out "$work/$1.csr"
    cat > "$work/$1.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
${3:+subjectAltName=$3}
EXT
    openssl x509 -req -in "$work/$1.csr" -CA "$2.pem" -CAkey "$2-key.pem" -CAcreateserial \
        -CAserial "$work/$2.srl" -days "$days" -sha256 -extfile "$work/$1.ext" -out "$1.pem" 2>/dev/null
}

make_ca ca "Korvanta Test CA"
make_ca untrusted-ca "Korvanta Untrusted CA"
make_leaf localhost ca "DNS:localhost,IP:127.0.0.1"
make_leaf wrong-host ca "DNS:wrong-host.test"
make_leaf untrusted untrusted-ca "DNS:localhost,IP:127.0.0.1"
# Host-name matching as browsers do it: no partial wildcard, no CN fallback.
make_leaf partial-wildcard ca "DNS:a*.example.test"
make_leaf cn-only ca "" aip.example.test
make_leaf wildcard ca "DNS:*.example.test"
# An address is matched as an address: a name that spells it does not count.
make_leaf address-as-name ca "DNS:127.0.0.1"

# An expired certificate needs dates in the past: `openssl ca` takes them directly.
if [[ ! -e expired.pem ]]; then
newkey expired-key.pem
openssl req -new -key expired-key.pem -subj "/CN=expired" -out "$work/expired.csr"
mkdir -p "$work/ca"
touch "$work/ca/index.txt"
cat > "$work/ca.cnf" <<CNF
[ca]
default_ca = test_ca
[test_ca]
dir = $work/ca
database = \$dir/index.txt
new_certs_dir = \$dir
serial = \$dir/serial
certificate = $PWD/ca.pem
private_key = $PWD/ca-key.pem
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
[leaf]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
CNF
echo 1000 > "$work/ca/serial"
openssl ca -batch -notext -config "$work/ca.cnf" -extensions leaf \
    -startdate 20200101000000Z -enddate 20200201000000Z \
    -in "$work/expired.csr" -out expired.pem 2>/dev/null
fi

for cert in ca untrusted-ca localhost wrong-host untrusted expired partial-wildcard cn-only wildcard address-as-name; do
    openssl x509 -in "$cert.pem" -noout -subject -enddate
done
