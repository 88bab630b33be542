/*
 * Runs the byte-string and text cipher calls against QVEncrypt itself, so that the short forms
 * must agree with the class they wrap. Each CategoryCase goes through two parameterized tests, one
 * for calls without a vector and one for calls that use the key as vector; both compare the
 * sibling calls and decipher the result again. Two plain tests then show that the two families
 * differ under the same key and that an unsupported type throws.
 */
#include <gtest/gtest.h>

#include "platform/crypto/Cipher.h"
#include "publish/QVStat/NSData+QVEncrypt.h"
#include "publish/QVStat/NSString+QVEncrypt.h"
#include "publish/QVStat/QVEncrypt.h"

namespace tidora {
namespace {

using platform::Data;

// Drops the terminating zero. Passing the result rather than a string_view also selects the
// byte-string overload, which shares its name with the text one.
Data bytes(std::string_view text) {
  return Data(text.begin(), text.end());
}

// Options 0 and 2 come with a 16-byte text, whole blocks for DES (8) and AES (16) alike; the
// option 1 texts have 20 and 17 bytes and end in a partial block.
struct CategoryCase {
  const char* name;
  int type;
  unsigned option;
  const char* key;
  const char* text;
};

class QVEncryptCategories : public testing::TestWithParam<CategoryCase> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the DES rows do not fail where the
    // cipher is absent.
    if (GetParam().type == QVEncrypt::kTypeDES && !platform::legacyCiphersAvailable()) {
      GTEST_SKIP() << "single DES is not available in this libcrypto";
    }
  }
};

// The byte-string calls must match a QVEncrypt without a vector, and read back through every
// deciphering form, the key as bytes or as text.
TEST_P(QVEncryptCategories, DataCallsMatchTheWrapperWithoutVector) {
  const CategoryCase& c = GetParam();
  const Data plain = bytes(c.text);
  const auto sealed = qvEncrypt_encryptByStrKey(plain, c.key, c.type, c.option);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(sealed, QVEncrypt(std::nullopt, c.type, c.option).encryptData(plain, c.key));
  EXPECT_EQ(sealed, qvEncrypt_encryptByKey(plain, bytes(c.key), c.type, c.option));
  EXPECT_EQ(qvEncrypt_decryptByKey(*sealed, bytes(c.key), c.type, c.option), plain);
  EXPECT_EQ(qvEncrypt_decryptByStrKey(*sealed, c.key, c.type, c.option), plain);
  EXPECT_EQ(qvEncrypt_stringByDecryptByKey(*sealed, bytes(c.key), c.type, c.option), c.text);
  EXPECT_EQ(qvEncrypt_stringByDecryptByStrKey(*sealed, c.key, c.type, c.option), c.text);
}

// The text calls use the key as the vector too; deciphering with that vector reads them back.
TEST_P(QVEncryptCategories, TextCallsUseTheKeyAsVector) {
  const CategoryCase& c = GetParam();
  const auto sealed = qvEncrypt_encryptByStrKey(std::string_view(c.text), c.key, c.type, c.option);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(sealed,
            qvEncrypt_encryptByKey(std::string_view(c.text), bytes(c.key), c.type, c.option));
  EXPECT_EQ(QVEncrypt::encryptByStrIv(c.key, c.type, c.option).stringByDecryptData(*sealed, c.key),
            c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QVEncryptCategories,
    testing::Values(CategoryCase{"DesPadded", 1, 1, "8bytekey", "1|key-exchange|reply"},
                    CategoryCase{"DesBlocks", 1, 0, "8bytekeyLONGER", "sixteen byte msg"},
                    CategoryCase{"AesPadded", 2, 1, "0123456789abcdef", "records, one line"},
                    CategoryCase{"AesEcb", 2, 2, "0123456789abcdef", "sixteen byte msg"}),
    [](const testing::TestParamInfo<CategoryCase>& info) { return info.param.name; });

// The text is one block, which CBC combines with the vector before enciphering: the key in the
// first call, zeros in the second.
TEST(QVEncryptCategoriesTest, KeyAsVectorDiffersFromNoVectorInCbc) {
  const std::string_view key = "0123456789abcdef";
  const std::string_view text = "sixteen byte msg";
  EXPECT_NE(qvEncrypt_encryptByStrKey(text, key, 2, 0),
            qvEncrypt_encryptByStrKey(bytes(text), key, 2, 0));
}

TEST(QVEncryptCategoriesTest, UnsupportedTypeThrows) {
  EXPECT_THROW((void)qvEncrypt_encryptByStrKey(bytes("abc"), "key", 3, 0), QVEncryptError);
  EXPECT_THROW((void)qvEncrypt_stringByDecryptByKey(bytes("abc"), bytes("key"), 0, 0),
               QVEncryptError);
  EXPECT_THROW((void)qvEncrypt_encryptByStrKey(std::string_view("abc"), "key", 3, 0),
               QVEncryptError);
}

}  // namespace
}  // namespace tidora
