// PKCS#12 blobs that tests make for themselves: a fresh key, a certificate for it issued by a
// small certificate authority, and the blob that seals them under a pass phrase. Header-only and
// included by tests only.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <string>

#include "platform/crypto/OpenSslHandles.h"
#include "platform/foundation/Value.h"

namespace platform::testing {

using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslDeleter<PKCS12_free>>;

inline Data certificateDer(X509* certificate) {
  const int size = i2d_X509(certificate, nullptr);
  Data der(static_cast<size_t>(size > 0 ? size : 0));
  unsigned char* cursor = der.data();
  if (size > 0) i2d_X509(certificate, &cursor);
  return der;
}

// A key pair (EC P-256: quick to make) with a certificate named `commonName`, signed by `issuer`
// (itself when null).
struct TestIdentity {
  EvpPkeyPtr key;
  X509Ptr certificate;

  static TestIdentity make(const char* commonName, const TestIdentity* issuer = nullptr) {
    TestIdentity made;
    made.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    made.certificate.reset(X509_new());
    X509* cert = made.certificate.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), issuer ? 2 : 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, made.key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    const TestIdentity& signer = issuer ? *issuer : made;
    X509_set_issuer_name(cert, X509_get_subject_name(signer.certificate.get()));
    EXPECT_GT(X509_sign(cert, signer.key.get(), EVP_sha256()), 0);
    return made;
  }

  Data der() const { return certificateDer(certificate.get()); }
};

// The blob sealing `key` (may be null) and `certificate` (may be null) with the certificates
// `others` under `passphrase`. `keyCipher` and `certificateCipher` are the NIDs of the ciphers
// (0: libcrypto's defaults). Empty when libcrypto cannot make it (a cipher it lacks).
inline Data makePkcs12(const std::string& passphrase, EVP_PKEY* key, X509* certificate,
                       const std::vector<X509*>& others = {}, int keyCipher = 0,
                       int certificateCipher = 0) {
  STACK_OF(X509)* stack = sk_X509_new_null();
  for (X509* other : others) sk_X509_push(stack, other);
  Pkcs12Ptr p12(PKCS12_create(passphrase.c_str(), "tidora", key, certificate, stack, keyCipher,
                              certificateCipher, 0, 0, 0));
  sk_X509_free(stack);  // the certificates stay their owners'
  if (!p12) return {};
  const int size = i2d_PKCS12(p12.get(), nullptr);
  Data der(static_cast<size_t>(size > 0 ? size : 0));
  unsigned char* cursor = der.data();
  if (size > 0) i2d_PKCS12(p12.get(), &cursor);
  return der;
}

}  // namespace platform::testing
