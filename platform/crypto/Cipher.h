// Symmetric block encryption in one call, the way the app encrypted its request bodies and
// stored secrets: DES, triple DES or AES, in CBC or ECB mode, with or without PKCS#7 padding.
// The operation, option bits and status codes keep the values the original code was written
// against, so ported call sites and logs read the same.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/foundation/Value.h"

namespace platform {

enum class CryptOperation : uint32_t { Encrypt = 0, Decrypt = 1 };

// AES128 names the 16-byte block size, not the key size: a 16, 24 or 32 byte key selects
// AES-128, AES-192 or AES-256.
enum class CryptAlgorithm : uint32_t { AES128 = 0, DES = 1, TripleDES = 2 };

// Bit flags. Without ECBMode the mode is CBC.
enum class CryptOptions : uint32_t { None = 0, PKCS7Padding = 1, ECBMode = 2 };

constexpr CryptOptions operator|(CryptOptions a, CryptOptions b) {
  return static_cast<CryptOptions>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool hasOption(CryptOptions set, CryptOptions flag) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) != 0;
}

enum class CryptStatus : int32_t {
  Success = 0,
  ParamError = -4300,      // bad key length, short IV, unknown operation, algorithm or option
  BufferTooSmall = -4301,  // never returned: the output grows to fit
  MemoryFailure = -4302,   // libcrypto could not allocate its context
  AlignmentError = -4303,  // without padding, or on decrypt, input is not whole blocks
  DecodeError = -4304,     // on decrypt with padding, the padding is malformed
  Unimplemented = -4305,   // the algorithm is not available in this libcrypto
};

struct CryptResult {
  CryptStatus status = CryptStatus::ParamError;
  Data bytes;  // the output on success; empty otherwise

  bool ok() const { return status == CryptStatus::Success; }
};

// Key lengths: DES 8 bytes, TripleDES 24, AES128 16, 24 or 32.
// In CBC mode `iv` supplies the first block-size bytes of the initial vector (8 for DES, 16 for
// AES; longer is allowed and the rest ignored, shorter is a ParamError); without one the vector
// is all zeros. ECB mode ignores `iv`.
// On decrypt with PKCS7Padding the input must hold at least one block; an empty input is a
// DecodeError. Never throws; any thread.
CryptResult crypt(CryptOperation op, CryptAlgorithm alg, CryptOptions options,
                  std::span<const uint8_t> key, std::optional<std::span<const uint8_t>> iv,
                  std::span<const uint8_t> data);

// Whether single DES can be used: it lives in libcrypto's legacy provider, which this library
// loads once into a private library context (the process-wide defaults stay untouched). The
// first call does the loading; any thread.
bool legacyCiphersAvailable();

}  // namespace platform
