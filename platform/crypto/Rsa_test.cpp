/*
 * Tests RsaPublicKey from both ends: certificates made in-process go in through fromCertificate,
 * and what encrypt seals is opened again with the private key the test kept. One RSA identity is
 * made on first use and shared by the tests. The refusal tests also require libcrypto's error
 * queue to be empty afterwards, because that queue belongs to the thread and a stale entry could
 * be taken for the failure of a later call.
 */
#include "platform/crypto/Rsa.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "platform/crypto/OpenSslHandles.h"

namespace platform {
namespace {

// A key pair and a self-signed certificate for its public half, made in-process.
struct Identity {
  EvpPkeyPtr key;
  Data certificate;
};

// Takes any key that can sign with SHA-256, so it serves the RSA identity and the elliptic-curve
// one alike. The key is moved into the result only after signing, its last use here.
Identity makeIdentity(EvpPkeyPtr key) {
  X509Ptr cert(X509_new());
  // The version field counts from zero: 2 stands for X.509 v3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("tidora test"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  EXPECT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);
  // The first call only measures. The second writes and moves the pointer it is given past the
  // end, hence a separate cursor.
  const int size = i2d_X509(cert.get(), nullptr);
  Data der(static_cast<size_t>(size));
  unsigned char* cursor = der.data();
  i2d_X509(cert.get(), &cursor);
  return {std::move(key), std::move(der)};
}

// Generating an RSA key is slow, so it happens once per process. The size is spelled size_t
// because EVP_PKEY_Q_keygen reads it from variable arguments, where a plain int would have the
// wrong type.
const Identity& rsaIdentity() {
  static const Identity kIdentity =
      makeIdentity(EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024})));
  return kIdentity;
}

// The first EVP_PKEY_decrypt reports the largest size the plain text can have, the second the real
// one. With PKCS#1 padding the two differ, so the buffer is cut down at the end.
Data decrypt(EVP_PKEY* key, const Data& cipher, int padding) {
  EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  EXPECT_GT(EVP_PKEY_decrypt_init(ctx.get()), 0);
  EXPECT_GT(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding), 0);
  size_t size = 0;
  EXPECT_GT(EVP_PKEY_decrypt(ctx.get(), nullptr, &size, cipher.data(), cipher.size()), 0);
  Data out(size);
  EXPECT_GT(EVP_PKEY_decrypt(ctx.get(), out.data(), &size, cipher.data(), cipher.size()), 0);
  out.resize(size);
  return out;
}

// Bytes step by 13 and wrap at 256: from 0x80 they run 128, 141 and so on, with the eleventh being
// 258 - 256 = 2. As 13 is odd, no value repeats within 256 bytes, so a shifted or swapped byte
// shows up.
Data pattern(size_t size, uint8_t first) {
  Data out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(first + i * 13);
  return out;
}

TEST(RsaTest, KeyFromCertificateHasTheModulusBlockSize) {
  auto key = RsaPublicKey::fromCertificate(rsaIdentity().certificate);
  ASSERT_TRUE(key);
  // A 1024-bit modulus takes 1024 / 8 = 128 bytes, and PKCS#1 v1.5 leaves 128 - 11 = 117 of them
  // for input.
  EXPECT_EQ(key->blockSize(), 128u);
  EXPECT_EQ(key->maxInputSize(RsaPadding::PKCS1), 117u);
  EXPECT_EQ(key->maxInputSize(RsaPadding::None), 128u);
}

TEST(RsaTest, PrivateKeyRecoversWhatThePublicKeySealed) {
  struct Case {
    RsaPadding padding;
    Data plain;
  };
  // The PKCS#1 lengths run from empty to 117, the longest that fits.
  const std::vector<Case> cases = {
      {RsaPadding::PKCS1, {}},
      {RsaPadding::PKCS1, pattern(1, 0x41)},
      {RsaPadding::PKCS1, pattern(64, 0x00)},
      {RsaPadding::PKCS1, pattern(117, 0x80)},
      // A raw block must read as a number below the modulus; a leading zero byte ensures it.
      {RsaPadding::None,
       [] {
         Data block = pattern(128, 0x21);
         block[0] = 0;
         return block;
       }()},
  };
  const auto key = RsaPublicKey::fromCertificate(rsaIdentity().certificate);
  ASSERT_TRUE(key);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.plain.size()) +
                 (c.padding == RsaPadding::None ? " raw" : " pkcs1"));
    const RsaResult sealed = key->encrypt(c.plain, c.padding);
    ASSERT_EQ(sealed.status, RsaStatus::Success);
    EXPECT_EQ(sealed.bytes.size(), key->blockSize());
    const int padding = c.padding == RsaPadding::None ? RSA_NO_PADDING : RSA_PKCS1_PADDING;
    EXPECT_EQ(decrypt(rsaIdentity().key.get(), sealed.bytes, padding), c.plain);
  }
}

TEST(RsaTest, InputsThatDoNotFitAreParamErrors) {
  struct Case {
    const char* name;
    RsaPadding padding;
    Data plain;
  };
  // All but one of these fail the length check. The block of 0xff bytes has the right length but
  // is larger than any 1024-bit modulus, so it is libcrypto that refuses it, and encrypt must turn
  // that into ParamError.
  const std::vector<Case> cases = {
      {"pkcs1 one byte too long", RsaPadding::PKCS1, pattern(118, 1)},
      {"raw one byte short", RsaPadding::None, pattern(127, 0)},
      {"raw one byte long", RsaPadding::None, pattern(129, 0)},
      {"raw above the modulus", RsaPadding::None, Data(128, 0xff)},
      {"raw empty", RsaPadding::None, {}},
  };
  const auto key = RsaPublicKey::fromCertificate(rsaIdentity().certificate);
  ASSERT_TRUE(key);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RsaResult result = key->encrypt(c.plain, c.padding);
    EXPECT_EQ(result.status, RsaStatus::ParamError);
    EXPECT_TRUE(result.bytes.empty());
    // The failure is answered here; nothing is left queued for the thread's next TLS call.
    EXPECT_EQ(ERR_peek_error(), 0u);
  }
}

TEST(RsaTest, RejectsWhatIsNotOneRsaCertificate) {
  const Data& good = rsaIdentity().certificate;
  Data trailing = good;
  trailing.push_back(0);
  // This certificate is well formed, so it gets through parsing and is refused for its key type
  // alone.
  const Identity ec = makeIdentity(EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")));
  const std::vector<std::pair<const char*, Data>> cases = {
      {"empty", {}},
      {"text", Data{'h', 'e', 'l', 'l', 'o'}},
      {"truncated", Data(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"trailing bytes", trailing},
      {"elliptic-curve key", ec.certificate},
  };
  for (const auto& [name, der] : cases) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(RsaPublicKey::fromCertificate(der, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ERR_peek_error(), 0u);
  }
}

TEST(RsaTest, CopiesOutliveTheOriginal) {
  // The inner scope destroys the original before the copy is used, so the copy has to keep the
  // shared key alive by itself.
  std::optional<RsaPublicKey> copy;
  {
    const auto key = RsaPublicKey::fromCertificate(rsaIdentity().certificate);
    ASSERT_TRUE(key);
    copy = *key;
  }
  const RsaResult sealed = copy->encrypt(pattern(10, 3), RsaPadding::PKCS1);
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(decrypt(rsaIdentity().key.get(), sealed.bytes, RSA_PKCS1_PADDING), pattern(10, 3));
}

}  // namespace
}  // namespace platform
