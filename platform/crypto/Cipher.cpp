#include "platform/crypto/Cipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/crypto/OpenSslHandles.h"

namespace platform {
namespace {

using LibCtxPtr = std::unique_ptr<OSSL_LIB_CTX, OpenSslDeleter<OSSL_LIB_CTX_free>>;
using ProviderPtr = std::unique_ptr<OSSL_PROVIDER, OpenSslDeleter<OSSL_PROVIDER_unload>>;

// Every cipher the call can pick, fetched once. Single DES comes from the legacy provider in a
// library context of our own: loading it into the default context would switch off the
// implicit default provider for every other user of libcrypto in the process (libcurl's TLS
// among them). Members are declared so that the ciphers are freed before their provider.
struct Ciphers {
  LibCtxPtr legacyContext{OSSL_LIB_CTX_new()};
  ProviderPtr legacy{legacyContext ? OSSL_PROVIDER_load(legacyContext.get(), "legacy") : nullptr};
  EvpCipherPtr desEcb{fetchLegacy("DES-ECB")};
  EvpCipherPtr desCbc{fetchLegacy("DES-CBC")};
  EvpCipherPtr tripleDesEcb{EVP_CIPHER_fetch(nullptr, "DES-EDE3-ECB", nullptr)};
  EvpCipherPtr tripleDesCbc{EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr)};
  std::array<EvpCipherPtr, 3> aesEcb{
      EvpCipherPtr(EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr)),
      EvpCipherPtr(EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr)),
      EvpCipherPtr(EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr))};
  std::array<EvpCipherPtr, 3> aesCbc{
      EvpCipherPtr(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr)),
      EvpCipherPtr(EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr)),
      EvpCipherPtr(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr))};

  EVP_CIPHER* fetchLegacy(const char* name) const {
    return legacy ? EVP_CIPHER_fetch(legacyContext.get(), name, nullptr) : nullptr;
  }
};

const Ciphers& ciphers() {
  OpenSslErrorScope errors;  // an algorithm missing from this libcrypto queues an error
  static const Ciphers kCiphers;
  return kCiphers;
}

constexpr uint32_t kKnownOptions = static_cast<uint32_t>(CryptOptions::PKCS7Padding) |
                                   static_cast<uint32_t>(CryptOptions::ECBMode);

// The cipher for an algorithm and key length; nullopt for a key length the algorithm does not
// take, a null pointer inside for an algorithm this libcrypto lacks.
std::optional<const EVP_CIPHER*> pickCipher(CryptAlgorithm alg, size_t keySize, bool ecb) {
  const Ciphers& all = ciphers();
  switch (alg) {
    case CryptAlgorithm::DES:
      if (keySize != 8) return std::nullopt;
      return ecb ? all.desEcb.get() : all.desCbc.get();
    case CryptAlgorithm::TripleDES:
      if (keySize != 24) return std::nullopt;
      return ecb ? all.tripleDesEcb.get() : all.tripleDesCbc.get();
    case CryptAlgorithm::AES128: {
      if (keySize != 16 && keySize != 24 && keySize != 32) return std::nullopt;
      const size_t index = (keySize - 16) / 8;
      return ecb ? all.aesEcb[index].get() : all.aesCbc[index].get();
    }
  }
  return std::nullopt;
}

CryptResult failure(CryptStatus status) {
  return {status, {}};
}

}  // namespace

bool legacyCiphersAvailable() {
  const Ciphers& all = ciphers();
  return all.desEcb && all.desCbc;
}

CryptResult crypt(CryptOperation op, CryptAlgorithm alg, CryptOptions options,
                  std::span<const uint8_t> key, std::optional<std::span<const uint8_t>> iv,
                  std::span<const uint8_t> data) {
  OpenSslErrorScope errors;
  if (op != CryptOperation::Encrypt && op != CryptOperation::Decrypt) {
    return failure(CryptStatus::ParamError);
  }
  if ((static_cast<uint32_t>(options) & ~kKnownOptions) != 0) {
    return failure(CryptStatus::ParamError);
  }
  const bool ecb = hasOption(options, CryptOptions::ECBMode);
  const bool padding = hasOption(options, CryptOptions::PKCS7Padding);
  const bool encrypt = op == CryptOperation::Encrypt;

  const auto cipher = pickCipher(alg, key.size(), ecb);
  if (!cipher) return failure(CryptStatus::ParamError);
  if (!*cipher) return failure(CryptStatus::Unimplemented);

  const size_t blockSize = static_cast<size_t>(EVP_CIPHER_get_block_size(*cipher));
  // A zero vector unless the caller gives one; ECB takes none at all.
  Data initialVector(blockSize, 0);
  if (!ecb && iv) {
    if (iv->size() < blockSize) return failure(CryptStatus::ParamError);
    std::copy_n(iv->begin(), blockSize, initialVector.begin());
  }

  const bool aligned = data.size() % blockSize == 0;
  if (!aligned && (!padding || !encrypt)) return failure(CryptStatus::AlignmentError);
  if (padding && !encrypt && data.empty()) return failure(CryptStatus::DecodeError);
  if (data.size() > static_cast<size_t>(INT_MAX) - blockSize) {
    return failure(CryptStatus::ParamError);
  }

  EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return failure(CryptStatus::MemoryFailure);
  if (!EVP_CipherInit_ex2(ctx.get(), *cipher, key.data(), ecb ? nullptr : initialVector.data(),
                          encrypt ? 1 : 0, nullptr) ||
      !EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0)) {
    return failure(CryptStatus::ParamError);
  }

  Data out(data.size() + blockSize);
  int written = 0;
  if (!EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(),
                        static_cast<int>(data.size()))) {
    return failure(CryptStatus::ParamError);
  }
  int finalWritten = 0;
  if (!EVP_CipherFinal_ex(ctx.get(), out.data() + written, &finalWritten)) {
    // Input alignment was checked above, so a failing final block on decrypt is bad padding.
    return failure(encrypt ? CryptStatus::ParamError : CryptStatus::DecodeError);
  }
  out.resize(static_cast<size_t>(written + finalWritten));
  return {CryptStatus::Success, std::move(out)};
}

}  // namespace platform
