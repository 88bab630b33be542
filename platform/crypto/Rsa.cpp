#include "platform/crypto/Rsa.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>

#include "platform/crypto/OpenSslHandles.h"

namespace platform {
namespace {

// PKCS#1 v1.5 spends at least 11 bytes of each block on its padding.
constexpr size_t kPkcs1Overhead = 11;

void setError(std::string* error, const char* message) {
  if (error) *error = message;
}

}  // namespace

std::optional<RsaPublicKey> RsaPublicKey::fromCertificate(std::span<const uint8_t> der,
                                                          std::string* error) {
  OpenSslErrorScope errors;
  if (der.empty() || der.size() > static_cast<size_t>(LONG_MAX)) {
    setError(error, "no certificate bytes");
    return std::nullopt;
  }
  const unsigned char* cursor = der.data();
  X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!certificate) {
    setError(error, "not a DER X.509 certificate");
    return std::nullopt;
  }
  if (cursor != der.data() + der.size()) {
    setError(error, "bytes after the end of the certificate");
    return std::nullopt;
  }
  EvpPkeyPtr key(X509_get_pubkey(certificate.get()));
  if (!key) {
    setError(error, "the certificate's public key cannot be read");
    return std::nullopt;
  }
  // RSA-PSS keys are for signatures only, so plain "RSA" is the one type that can encrypt.
  if (!EVP_PKEY_is_a(key.get(), "RSA")) {
    setError(error, "the certificate's key is not an RSA key");
    return std::nullopt;
  }
  return RsaPublicKey(std::shared_ptr<evp_pkey_st>(key.release(), EVP_PKEY_free));
}

size_t RsaPublicKey::blockSize() const {
  const int size = EVP_PKEY_get_size(key_.get());
  return size > 0 ? static_cast<size_t>(size) : 0;
}

size_t RsaPublicKey::maxInputSize(RsaPadding padding) const {
  const size_t block = blockSize();
  if (padding == RsaPadding::None) return block;
  return block > kPkcs1Overhead ? block - kPkcs1Overhead : 0;
}

RsaResult RsaPublicKey::encrypt(std::span<const uint8_t> plain, RsaPadding padding) const {
  OpenSslErrorScope errors;
  const bool raw = padding == RsaPadding::None;
  if (!raw && padding != RsaPadding::PKCS1) return {RsaStatus::ParamError, {}};
  if (raw ? plain.size() != blockSize() : plain.size() > maxInputSize(padding)) {
    return {RsaStatus::ParamError, {}};
  }

  EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), raw ? RSA_NO_PADDING : RSA_PKCS1_PADDING) <= 0) {
    return {RsaStatus::InternalError, {}};
  }
  // An empty message still needs an address to copy its zero bytes from.
  static const uint8_t kNothing = 0;
  const uint8_t* input = plain.empty() ? &kNothing : plain.data();
  size_t size = 0;
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, input, plain.size()) <= 0) {
    return {RsaStatus::InternalError, {}};
  }
  Data out(size);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &size, input, plain.size()) <= 0) {
    // The lengths are right by now, so the one input a raw block can still get wrong is a
    // number at or above the modulus.
    return {raw ? RsaStatus::ParamError : RsaStatus::InternalError, {}};
  }
  out.resize(size);
  return {RsaStatus::Success, std::move(out)};
}

}  // namespace platform
