#!/bin/sh
# Makes the certificate whose RSA key seals the client information, once: a new 1024-bit key
# pair, a self-signed DER certificate of 692 bytes for its public half, written as the C++ source
# src/common/ClientInfoCertificate.cpp. The private half is made in a temporary folder and
# removed with it: the app only ever encrypts, and whoever reads the client information makes
# a certificate of their own and runs this again.
#
# Usage: tools/clientinfo/make_certificate.sh [OUTPUT.cpp]
set -eu

out=${1:-"$(dirname "$0")/../../src/common/ClientInfoCertificate.cpp"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey rsa:1024 -nodes -sha1 -days 7300 \
  -subj "/C=CN/O=Pellam/OU=Tidora client information/CN=tidora client information key" \
  -keyout "$work/key.pem" -outform DER -out "$work/certificate.der" 2>/dev/null
size=$(wc -c <"$work/certificate.der")
if [ "$size" -ne 692 ]; then
  echo "make_certificate.sh: the certificate came out at $size bytes, not 692" >&2
  exit 1
fi

{
  echo '// The certificate whose public key seals the client information: made by'
  echo '// tools/clientinfo/make_certificate.sh, which kept no private key.'
  echo '#include "src/common/ClientInfoCertificate.h"'
  echo
  echo 'namespace tidora {'
  echo
  echo "const std::array<uint8_t, $size> kClientInfoCertificate = {"
  od -An -v -tx1 "$work/certificate.der" | sed -e 's/ *\([0-9a-f][0-9a-f]\)/0x\1, /g' -e 's/, $/,/' \
    -e 's/^/    /'
  echo '};'
  echo
  echo '}  // namespace tidora'
} >"$out"
echo "$out: $size bytes"
