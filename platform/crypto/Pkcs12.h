// The PKCS#12 import of the phone's security framework: a pass-phrase-protected blob holding a
// client identity (a private key with its certificate) and the certificates that vouch for it.
// The blob is read with libcrypto's own parser.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

struct evp_pkey_st;

namespace platform {

// The framework's status codes for an import.
enum class Pkcs12Status : int32_t {
  Success = 0,
  AuthFailed = -25293,  // the pass phrase does not open the blob
  Decode = -26275,      // the bytes are no PKCS#12 blob, or it is damaged
};

// A private key with the certificate that goes with it. A value: copies share the same
// immutable key.
struct Pkcs12Identity {
  std::shared_ptr<evp_pkey_st> privateKey;
  Data certificate;  // DER
};

// The certificates that make the identity's chain: its own certificate first, then the others the
// blob carries in the blob's order, each DER.
struct Pkcs12Trust {
  std::vector<Data> certificates;
};

struct Pkcs12Item {
  Pkcs12Identity identity;
  Pkcs12Trust trust;
};

struct Pkcs12ImportResult {
  Pkcs12Status status = Pkcs12Status::Decode;
  // On success, the identities the blob holds: one for a blob with a private key and its
  // certificate, none for a blob of certificates only.
  std::vector<Pkcs12Item> items;

  bool ok() const { return status == Pkcs12Status::Success; }
};

// Imports the DER-encoded PKCS#12 `blob` opened with `passphrase`. A blob whose integrity MAC
// the pass phrase does not verify answers AuthFailed; anything that does not parse, empty bytes
// included, answers Decode. Blobs sealed with the older ciphers (RC2, as older tools wrote them)
// are read too. Any thread.
Pkcs12ImportResult importPkcs12(std::span<const uint8_t> blob, std::string_view passphrase);

}  // namespace platform
