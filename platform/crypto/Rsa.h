// RSA public-key encryption with the key from a server's certificate: how the app sealed the
// secrets it sent (a session key, a device identifier) so that only the server can read them.
// Encryption only; the private half never lives on the device.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/foundation/Value.h"

struct evp_pkey_st;

namespace platform {

enum class RsaPadding {
  PKCS1,  // PKCS#1 v1.5: input up to blockSize() - 11 bytes, randomised output
  None,   // raw: input exactly blockSize() bytes, read as a number below the modulus
};

enum class RsaStatus : int32_t {
  Success = 0,
  ParamError = -50,        // input length wrong for the padding, or raw input not below modulus
  InternalError = -26276,  // libcrypto failed for a reason of its own
};

struct RsaResult {
  RsaStatus status = RsaStatus::ParamError;
  Data bytes;  // blockSize() bytes on success; empty otherwise

  bool ok() const { return status == RsaStatus::Success; }
};

// An RSA public key. A value: copies share the same immutable key, and one key may encrypt on
// many threads at once.
class RsaPublicKey {
 public:
  // The key of the DER-encoded X.509 certificate `der`. nullopt, with the reason in `error` when
  // given, when the bytes are not exactly one certificate or its key is not an RSA key. The
  // certificate's validity and signature are not checked: the app pins this one certificate.
  static std::optional<RsaPublicKey> fromCertificate(std::span<const uint8_t> der,
                                                     std::string* error = nullptr);

  // The size of the modulus in bytes: the size of every ciphertext.
  size_t blockSize() const;
  // The longest input `encrypt` takes with `padding`.
  size_t maxInputSize(RsaPadding padding) const;

  // Encrypts one block. Longer messages are the caller's to split. Any thread.
  RsaResult encrypt(std::span<const uint8_t> plain, RsaPadding padding) const;

 private:
  explicit RsaPublicKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}

  std::shared_ptr<evp_pkey_st> key_;
};

}  // namespace platform
