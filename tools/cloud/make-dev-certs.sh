#!/usr/bin/env bash
# Makes the development certificates and keys of zindle-cloud, once, into the folder given:
#   ca.pem ca-key.pem               a development certificate authority
#   server.pem server-key.pem       the HTTPS certificate for 127.0.0.1 and localhost, signed by it
#   cdn-private.pem cdn-public.pem  the RSA key pair of the CDN signatures
# Files that exist and are still valid are kept; nothing here is ever committed.
set -euo pipefail
out=${1:?usage: make-dev-certs.sh DIR}
mkdir -p "$out"
chmod 700 "$out"
cd "$out"
umask 077

valid_for_a_day() { [[ -s "$1" ]] && openssl x509 -in "$1" -noout -checkend 86400 >/dev/null 2>&1; }

made_ca=0
if ! valid_for_a_day ca.pem || [[ ! -s ca-key.pem ]]; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca-key.pem -out ca.pem -days 3650 -sha256 \
    -subj "/CN=Zindle Development CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  made_ca=1
fi

if [[ $made_ca == 1 ]] || ! valid_for_a_day server.pem || [[ ! -s server-key.pem ]] ||
   ! openssl verify -CAfile ca.pem server.pem >/dev/null 2>&1; then
  openssl req -newkey rsa:2048 -nodes -keyout server-key.pem -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
  cat > server.ext <<'EXT'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -out server.pem \
    -days 825 -sha256 -extfile server.ext 2>/dev/null
  rm -f server.csr server.ext ca.srl
fi

if [[ ! -s cdn-private.pem ]]; then
  # PKCS#1 ("BEGIN RSA PRIVATE KEY"), the form the signing key is kept in.
  openssl genrsa -traditional -out cdn-private.pem 2048 2>/dev/null
  rm -f cdn-public.pem
fi
if [[ ! -s cdn-public.pem ]]; then
  openssl rsa -in cdn-private.pem -pubout -out cdn-public.pem 2>/dev/null
fi

chmod 600 ca-key.pem server-key.pem cdn-private.pem
chmod 644 ca.pem server.pem cdn-public.pem
echo "make-dev-certs: certificates and keys are in $out"
