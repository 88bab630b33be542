#include "platform/crypto/Pkcs12.h"

#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <string>

#include "platform/crypto/OpenSslHandles.h"

namespace platform {
namespace {

using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslDeleter<PKCS12_free>>;

struct CertificateStackDeleter {
  void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
using CertificateStackPtr = std::unique_ptr<STACK_OF(X509), CertificateStackDeleter>;

// Older tools sealed a blob's certificates with RC2, which libcrypto 3 keeps in its legacy
// provider; without it such a blob would read as damaged. The provider is loaded into a library
// context of our own, so the rest of the process keeps libcrypto's defaults, and is unloaded with
// it at exit.
class LegacyContext {
 public:
  LegacyContext() : context_(OSSL_LIB_CTX_new()) {
    if (!context_) return;
    defaults_ = OSSL_PROVIDER_load(context_, "default");
    legacy_ = OSSL_PROVIDER_load(context_, "legacy");
  }
  ~LegacyContext() {
    if (legacy_) OSSL_PROVIDER_unload(legacy_);
    if (defaults_) OSSL_PROVIDER_unload(defaults_);
    if (context_) OSSL_LIB_CTX_free(context_);
  }
  LegacyContext(const LegacyContext&) = delete;
  LegacyContext& operator=(const LegacyContext&) = delete;

  // Null when the legacy provider is not installed: the caller keeps the process default.
  OSSL_LIB_CTX* get() const { return defaults_ && legacy_ ? context_ : nullptr; }

 private:
  OSSL_LIB_CTX* context_;
  OSSL_PROVIDER* defaults_ = nullptr;
  OSSL_PROVIDER* legacy_ = nullptr;
};

// Makes `context` the calling thread's default for the scope's life.
class ScopedDefaultContext {
 public:
  explicit ScopedDefaultContext(OSSL_LIB_CTX* context)
      : previous_(context ? OSSL_LIB_CTX_set0_default(context) : nullptr) {}
  ~ScopedDefaultContext() {
    if (previous_) OSSL_LIB_CTX_set0_default(previous_);
  }
  ScopedDefaultContext(const ScopedDefaultContext&) = delete;
  ScopedDefaultContext& operator=(const ScopedDefaultContext&) = delete;

 private:
  OSSL_LIB_CTX* previous_;
};

Data derOf(X509* certificate) {
  const int size = i2d_X509(certificate, nullptr);
  if (size <= 0) return {};
  Data der(static_cast<size_t>(size));
  unsigned char* cursor = der.data();
  i2d_X509(certificate, &cursor);
  return der;
}

}  // namespace

Pkcs12ImportResult importPkcs12(std::span<const uint8_t> blob, std::string_view passphrase) {
  OpenSslErrorScope errors;
  Pkcs12ImportResult result;
  if (blob.empty()) return result;
  static const LegacyContext legacy;
  const ScopedDefaultContext scope(legacy.get());

  const unsigned char* cursor = blob.data();
  Pkcs12Ptr p12(d2i_PKCS12(nullptr, &cursor, static_cast<long>(blob.size())));
  // Bytes left after the structure mean the blob is not what it claims to be.
  if (!p12 || cursor != blob.data() + blob.size()) return result;

  const std::string pass(passphrase);
  if (PKCS12_mac_present(p12.get()) &&
      PKCS12_verify_mac(p12.get(), pass.c_str(), static_cast<int>(pass.size())) != 1) {
    result.status = Pkcs12Status::AuthFailed;
    return result;
  }
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* others = nullptr;
  if (PKCS12_parse(p12.get(), pass.c_str(), &key, &certificate, &others) != 1) return result;
  EvpPkeyPtr keyOwner(key);
  X509Ptr certificateOwner(certificate);
  CertificateStackPtr othersOwner(others);

  result.status = Pkcs12Status::Success;
  if (!key || !certificate) return result;
  Pkcs12Item item;
  item.identity.privateKey = std::shared_ptr<evp_pkey_st>(keyOwner.release(), EVP_PKEY_free);
  item.identity.certificate = derOf(certificate);
  item.trust.certificates.push_back(item.identity.certificate);
  for (int i = 0; i < sk_X509_num(others); ++i) {
    item.trust.certificates.push_back(derOf(sk_X509_value(others, i)));
  }
  result.items.push_back(std::move(item));
  return result;
}

}  // namespace platform
