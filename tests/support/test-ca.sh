# The openssl steps of the test CAs' scripts (tests/*/make-certs.sh), sourced:  . ../support/test-ca.sh
# Functions only; ca_begin sets up what they share. Keys are EC P-256, digests SHA-256, and a certificate is valid
# for $days (100 years from ca_begin, so the committed files do not age) unless dates are given.
# shellcheck shell=bash

# Sets work (a folder for requests, serials and configurations, removed at exit) and days.
ca_begin() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  days=36500
}

# Makes a new key in FILE.
ca_key() {
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2> /dev/null
}

# The extensions of a certificate authority's certificate.
ca_authority_extensions() {
  printf '%s\n' basicConstraints=critical,CA:TRUE keyUsage=critical,keyCertSign,cRLSign
}

# The extensions of a TLS server's certificate, with subjectAltName SAN unless SAN is empty.
ca_server_extensions() {
  printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=serverAuth
  if [[ -n ${1:-} ]]; then printf 'subjectAltName=%s\n' "$1"; fi
}

# ca_self_signed KEY CERT NAME: a new KEY and a self-signed authority for CN=NAME in CERT.
ca_self_signed() {
  ca_key "$1"
  openssl req -x509 -new -key "$1" -sha256 -days "$days" -subj "/CN=$3" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out "$2"
}

# ca_request KEY CSR NAME: a new KEY and a request for CN=NAME in CSR.
ca_request() {
  ca_key "$1"
  openssl req -new -key "$1" -subj "/CN=$3" -out "$2"
}

# ca_issue ISSUER_CERT ISSUER_KEY CSR CERT EXTENSIONS: the request CSR signed by the issuer with the EXTENSIONS
# ("name=value" lines), valid from now, into CERT; random serials, each issuer's kept in the work folder.
ca_issue() {
  local issuer=$1 issuer_key=$2 csr=$3 cert=$4 name
  name=$(basename "$cert" .pem)
  printf '%s\n' "$5" > "$work/$name.ext"
  openssl x509 -req -in "$csr" -CA "$issuer" -CAkey "$issuer_key" -CAcreateserial \
    -CAserial "$work/$(basename "$issuer" .pem).srl" -days "$days" -sha256 -extfile "$work/$name.ext" \
    -out "$cert" 2> /dev/null
}

# ca_sign ISSUER_CERT ISSUER_KEY -in|-ss_cert INPUT CERT EXTENSIONS [START END]: with `openssl ca`, which takes
# chosen dates (START and END as YYYYMMDDHHMMSSZ) and re-signs a certificate as it is (-ss_cert INPUT). Serials
# count from 1000 per issuer.
ca_sign() {
  local issuer=$1 issuer_key=$2 option=$3 input=$4 cert=$5 extensions=$6 db
  db=$work/db-$(basename "$issuer" .pem)
  mkdir -p "$db"
  : > "$db/index.txt"
  [[ -e $db/serial ]] || echo 1000 > "$db/serial"
  cat > "$db/ca.cnf" << CNF
[ca]
default_ca = issuer
[issuer]
dir = $db
database = \$dir/index.txt
new_certs_dir = \$dir
serial = \$dir/serial
certificate = $issuer
private_key = $issuer_key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
preserve = yes
[any]
commonName = supplied
[extensions]
$extensions
CNF
  local dates=(-days "$days")
  if (($# >= 8)); then dates=(-startdate "$7" -enddate "$8"); fi
  openssl ca -batch -notext -config "$db/ca.cnf" -extensions extensions "${dates[@]}" "$option" "$input" \
    -out "$cert" 2> /dev/null
}
