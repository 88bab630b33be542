/*
 * Tests importPkcs12 on blobs sealed on the spot from freshly made keys. Each test seals parts of
 * the fixture's identities with makePkcs12, imports the bytes and compares status and items with
 * what went in. An empty blob from makePkcs12 means the sealing failed, so it is ruled out before
 * the import is judged.
 */
#include "platform/crypto/Pkcs12.h"

#include <gtest/gtest.h>
#include <openssl/obj_mac.h>
#include <openssl/provider.h>

#include <string>
#include <vector>

#include "platform/crypto/Pkcs12TestSupport.h"

namespace platform {
namespace {

using testing::makePkcs12;
using testing::TestIdentity;
using OsslProviderPtr = std::unique_ptr<OSSL_PROVIDER, OpenSslDeleter<OSSL_PROVIDER_unload>>;

class Pkcs12Test : public ::testing::Test {
 protected:
  // Members are initialised in declaration order and client is signed with the authority's key, so
  // authority must stay first.
  const TestIdentity authority = TestIdentity::make("tidora test authority");
  const TestIdentity client = TestIdentity::make("tidora test client", &authority);
};

TEST_F(Pkcs12Test, TheIdentityIsTheKeyWithItsCertificateAndTheTrustItsChain) {
  const Data blob = makePkcs12("phrase", client.key.get(), client.certificate.get(),
                               {authority.certificate.get()});
  ASSERT_FALSE(blob.empty());
  const Pkcs12ImportResult result = importPkcs12(blob, "phrase");
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.items.size(), 1u);
  const Pkcs12Item& item = result.items[0];
  EXPECT_EQ(item.identity.certificate, client.der());
  ASSERT_NE(item.identity.privateKey, nullptr);
  // The imported key is rebuilt from the blob, so comparing pointers would fail; EVP_PKEY_eq
  // compares the key material.
  EXPECT_EQ(EVP_PKEY_eq(item.identity.privateKey.get(), client.key.get()), 1)
      << "the key is the client's own";
  EXPECT_EQ(item.trust.certificates, (std::vector<Data>{client.der(), authority.der()}));
}

TEST_F(Pkcs12Test, BadBlobsAndOtherPassPhrasesAreRefused) {
  const Data good = makePkcs12("phrase", client.key.get(), client.certificate.get());
  ASSERT_FALSE(good.empty());
  // Half the blob holds fewer bytes than its outer DER length announces, so the parse fails before
  // any MAC is checked.
  Data truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Data flipped = good;
  flipped[flipped.size() / 2] ^= 0x5a;
  // The DER parser stops at the end of the structure and accepts this one; only the import's check
  // for leftover bytes refuses it.
  Data trailing = good;
  trailing.push_back(0);
  const Data text = {'n', 'o', 't', ' ', 'p', '1', '2'};
  struct Case {
    const char* name;
    Data blob;
    const char* passphrase;
    Pkcs12Status status;
  };
  const Case cases[] = {
      {"another pass phrase", good, "Phrase", Pkcs12Status::AuthFailed},
      {"no pass phrase", good, "", Pkcs12Status::AuthFailed},
      {"cut short", truncated, "phrase", Pkcs12Status::Decode},
      {"a byte changed", flipped, "phrase", Pkcs12Status::Decode},
      {"bytes after the blob", trailing, "phrase", Pkcs12Status::Decode},
      {"not a blob", text, "phrase", Pkcs12Status::Decode},
      {"nothing", {}, "phrase", Pkcs12Status::Decode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pkcs12ImportResult result = importPkcs12(c.blob, c.passphrase);
    // A changed byte inside the MAC'd contents fails the MAC: either refusal will do there.
    if (std::string(c.name) == "a byte changed") {
      EXPECT_NE(result.status, Pkcs12Status::Success);
    } else {
      EXPECT_EQ(result.status, c.status);
    }
    EXPECT_TRUE(result.items.empty());
  }
}

TEST_F(Pkcs12Test, ABlobWithoutAKeyHoldsNoIdentity) {
  const Data blob = makePkcs12("phrase", nullptr, nullptr, {authority.certificate.get()});
  ASSERT_FALSE(blob.empty());
  const Pkcs12ImportResult result = importPkcs12(blob, "phrase");
  EXPECT_TRUE(result.ok());
  EXPECT_TRUE(result.items.empty());
}

TEST_F(Pkcs12Test, BlobsOfOlderToolsAreRead) {
  // Triple DES for the key and 40-bit RC2 for the certificates, as tools wrote them for years.
  OsslProviderPtr legacy(OSSL_PROVIDER_load(nullptr, "legacy"));
  // Loading a provider explicitly stops libcrypto from loading its default one by itself, so with
  // legacy alone the other algorithms the sealing needs would be missing.
  OsslProviderPtr defaults(OSSL_PROVIDER_load(nullptr, "default"));
  const Data blob =
      makePkcs12("phrase", client.key.get(), client.certificate.get(), {},
                 NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC);
  // Unloaded before the import, so that reading the RC2 part depends on the context importPkcs12
  // sets up and not on a provider this test left in the process default.
  legacy.reset();
  if (blob.empty()) GTEST_SKIP() << "this libcrypto has no RC2";
  const Pkcs12ImportResult result = importPkcs12(blob, "phrase");
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.items.size(), 1u);
  EXPECT_EQ(result.items[0].identity.certificate, client.der());
}

}  // namespace
}  // namespace platform
