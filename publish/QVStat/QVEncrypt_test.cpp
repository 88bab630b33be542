/*
 * Checks the cipher wrapper from both directions. One parameterized suite enciphers and deciphers
 * texts and compares lengths, and another feeds in inputs that have to give nullopt. The single
 * tests pin known answers, the byte form of string keys, the difference between ECB and CBC, the
 * UTF-8 check, the exception for unsupported types and the default settings.
 */
#include "publish/QVStat/QVEncrypt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/Cipher.h"
#include "platform/foundation/DataCodec.h"

namespace tidora {
namespace {

using platform::Data;

Data bytes(std::string_view text) {
  return Data(text.begin(), text.end());
}

Data hex(std::string_view text) {
  return platform::hexDecode(text).value();
}

void skipWithoutDes(int type) {
  if (type == QVEncrypt::kTypeDES && !platform::legacyCiphersAvailable()) {
    GTEST_SKIP() << "single DES is not available in this libcrypto";
  }
}

// `cipherLength` is the exact output length expected: 10 bytes padded for AES become 16, while 32
// bytes without padding stay 32.
struct RoundTripCase {
  const char* name;
  int type;
  unsigned option;
  const char* iv;  // nullptr: no vector
  size_t plainLength;
  size_t cipherLength;
};

class QVEncryptRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Whole blocks without padding keep their length; with padding a full extra block is added,
// which must fit in the output the wrapper sizes as one block beyond the input.
TEST_P(QVEncryptRoundTrip, DecipheringGivesTheInputBack) {
  const RoundTripCase& c = GetParam();
  skipWithoutDes(c.type);
  const QVEncrypt cipher = c.iv ? QVEncrypt::encryptByStrIv(c.iv, c.type, c.option)
                                : QVEncrypt::encryptByIv(std::nullopt, c.type, c.option);
  std::string plain;
  // The letters repeat after z, so 32 bytes run from a to z and on to f. Plain ASCII keeps the
  // text valid UTF-8, which stringByDecryptData() needs.
  for (size_t i = 0; i < c.plainLength; ++i) plain.push_back(static_cast<char>('a' + i % 26));
  // Sixteen characters serve both types: AES-128 uses all of them, DES the first eight.
  const std::string key = "0123456789abcdef";

  const auto sealed = cipher.encryptString(plain, key);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(sealed->size(), c.cipherLength);
  // Catches a cipher that hands its input back, which the round trip alone would accept.
  EXPECT_NE(*sealed, bytes(plain));
  EXPECT_EQ(cipher.stringByDecryptData(*sealed, key), plain);
  EXPECT_EQ(cipher.decryptData(*sealed, bytes(key)), bytes(plain));
}

// Option 3 sets both flags, padding and ECB mode. Under DES, 8 padded bytes gain a whole block and
// become 16, and 17 become 24. The case names become part of the test names, so each must be
// unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, QVEncryptRoundTrip,
    testing::Values(
        RoundTripCase{"AesCbcNoPadding", QVEncrypt::kTypeAES128, 0, "fedcba9876543210", 16, 16},
        RoundTripCase{"AesCbcZeroVector", QVEncrypt::kTypeAES128, 0, nullptr, 32, 32},
        RoundTripCase{"AesPaddedWholeBlock", QVEncrypt::kTypeAES128, 1, "fedcba9876543210", 16, 32},
        RoundTripCase{"AesPaddedPartial", QVEncrypt::kTypeAES128, 1, nullptr, 10, 16},
        RoundTripCase{"AesEcb", QVEncrypt::kTypeAES128, 2, nullptr, 32, 32},
        RoundTripCase{"DesCbc", QVEncrypt::kTypeDES, 0, "87654321", 16, 16},
        RoundTripCase{"DesPadded", QVEncrypt::kTypeDES, 1, nullptr, 8, 16},
        RoundTripCase{"DesEcbPadded", QVEncrypt::kTypeDES, 3, nullptr, 17, 24}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// Known answers pin the key and vector handling: only the first block of a longer key or
// vector is used, and the string and byte forms of the same key agree.
TEST(QVEncryptTest, KnownAnswersUseOnlyTheFirstBlockOfKeyAndVector) {
  // AES-128 CBC test vector (NIST SP 800-38A, F.2.1, first block).
  const Data key = hex("2b7e151628aed2a6abf7158809cf4f3c");
  const Data iv = hex("000102030405060708090a0b0c0d0e0f");
  const Data plain = hex("6bc1bee22e409f96e93d7e117393172a");
  const Data expected = hex("7649abac8119b246cee98e9b12e9197d");

  // The key grows to 19 bytes and the vector to 18. If the extra bytes reached the cipher, the
  // results would no longer match the expected block.
  Data longKey = key;
  longKey.insert(longKey.end(), {0xff, 0xee, 0xdd});
  Data longIv = iv;
  longIv.insert(longIv.end(), {0x11, 0x22});

  EXPECT_EQ(QVEncrypt(iv, QVEncrypt::kTypeAES128, 0).encryptData(plain, key), expected);
  EXPECT_EQ(QVEncrypt(longIv, QVEncrypt::kTypeAES128, 0).encryptData(plain, longKey), expected);
  EXPECT_EQ(QVEncrypt(iv, QVEncrypt::kTypeAES128, 0).decryptData(expected, longKey), plain);
}

TEST(QVEncryptTest, StringKeyAndVectorAreTheirUtf8Bytes) {
  // The key has 15 characters but 16 bytes, so a length check that counted characters would refuse
  // it.
  const std::string key = "clé-de-seize-oc";  // 16 UTF-8 bytes with the é
  ASSERT_EQ(key.size(), 16u);
  const std::string iv = "vecteur-initial!";
  const Data plain = bytes("sixteen byte msg");

  const auto fromStrings =
      QVEncrypt::encryptByStrIv(iv, QVEncrypt::kTypeAES128, 0).encryptData(plain, key);
  const auto fromBytes =
      QVEncrypt::encryptByIv(bytes(iv), QVEncrypt::kTypeAES128, 0).encryptData(plain, bytes(key));
  ASSERT_TRUE(fromStrings.has_value());
  EXPECT_EQ(fromStrings, fromBytes);
  // A different vector must change a CBC result, or the vector is not reaching the cipher.
  EXPECT_NE(
      fromStrings,
      QVEncrypt::encryptByIv(std::nullopt, QVEncrypt::kTypeAES128, 0).encryptData(plain, key));
}

TEST(QVEncryptTest, DesEcbEnciphersEachBlockOnItsOwn) {
  skipWithoutDes(QVEncrypt::kTypeDES);
  // The same eight letters twice make two equal DES blocks, which is what lets the comparison tell
  // ECB from CBC.
  const Data plain = bytes("samebluesameblue");
  const auto sealed = QVEncrypt(std::nullopt, QVEncrypt::kTypeDES, QVEncrypt::kOptionECBMode)
                          .encryptData(plain, "8bytekey");
  ASSERT_TRUE(sealed.has_value());
  ASSERT_EQ(sealed->size(), 16u);
  EXPECT_TRUE(std::equal(sealed->begin(), sealed->begin() + 8, sealed->begin() + 8));
  // CBC chains the blocks, so the same input gives two different blocks there.
  const auto chained = QVEncrypt().encryptData(plain, "8bytekey");
  ASSERT_TRUE(chained.has_value());
  EXPECT_FALSE(std::equal(chained->begin(), chained->begin() + 8, chained->begin() + 8));
}

// The input, key and vector are raw bytes so that a case can give them a wrong length, and
// `decrypt` picks the direction.
struct FailureCase {
  const char* name;
  int type;
  unsigned option;
  std::optional<Data> iv;
  Data input;
  Data key;
  bool decrypt;
};

class QVEncryptFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(QVEncryptFailure, AnswersNothing) {
  const FailureCase& c = GetParam();
  skipWithoutDes(c.type);
  // Making the object checks nothing, so the bad vector or length shows only in the call that
  // follows.
  const QVEncrypt cipher(c.iv, c.type, c.option);
  const auto result =
      c.decrypt ? cipher.decryptData(c.input, c.key) : cipher.encryptData(c.input, c.key);
  EXPECT_FALSE(result.has_value());
}

// Exactly the 16 bytes AES-128 needs, so a case that uses it fails for its own reason and not
// because of the key.
const Data kAesKey = bytes("0123456789abcdef");

// Each case breaks one rule. Ten bytes without padding and 17 bytes to decipher are not whole
// blocks; the short keys have 5 of 16 and 7 of 8 bytes; the vector has 4 of 16. The last case has
// valid lengths, but its block does not decipher to valid padding.
INSTANTIATE_TEST_SUITE_P(
    Cases, QVEncryptFailure,
    testing::Values(
        FailureCase{"MisalignedWithoutPadding", 2, 0, std::nullopt, Data(10, 'x'), kAesKey, false},
        FailureCase{"MisalignedDecipher", 2, 1, std::nullopt, Data(17, 'x'), kAesKey, true},
        FailureCase{"ShortKey", 2, 0, std::nullopt, Data(16, 'x'), bytes("short"), false},
        FailureCase{"ShortDesKey", 1, 0, std::nullopt, Data(8, 'x'), bytes("1234567"), false},
        FailureCase{"ShortVectorInCbc", 2, 0, bytes("tiny"), Data(16, 'x'), kAesKey, false},
        FailureCase{"BadPadding", 2, 1, std::nullopt, Data(16, 'x'), kAesKey, true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(QVEncryptTest, StringByDecryptAnswersNothingForBytesThatAreNotUtf8) {
  const QVEncrypt cipher(std::nullopt, QVEncrypt::kTypeAES128, QVEncrypt::kOptionPKCS7Padding);
  // 0xc3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it. With only four bytes of
  // input, the padding option is needed to fill the block.
  const Data notText = {0xc3, 0x28, 'a', 'b'};
  const auto sealed = cipher.encryptData(notText, kAesKey);
  ASSERT_TRUE(sealed.has_value());
  // The bytes come back intact, which shows that the nullopt below comes from the text check and
  // not from the cipher.
  EXPECT_EQ(cipher.decryptData(*sealed, kAesKey), notText);
  EXPECT_EQ(cipher.stringByDecryptData(*sealed, kAesKey), std::nullopt);
}

TEST(QVEncryptTest, UnsupportedTypeThrowsTheEncryptError) {
  // These values lie on both sides of the valid types 1 and 2.
  for (int type : {0, 3, -1}) {
    SCOPED_TRACE(type);
    const QVEncrypt cipher(std::nullopt, type, 0);
    EXPECT_THROW(QVEncrypt::blockSizeForType(type), QVEncryptError);
    EXPECT_THROW((void)cipher.encryptData(Data(16, 'x'), kAesKey), QVEncryptError);
    EXPECT_THROW((void)cipher.decryptData(Data(16, 'x'), kAesKey), QVEncryptError);
    // The three-byte key is too short for either cipher, yet the exception is expected, because
    // the type is checked before the key length.
    EXPECT_THROW((void)cipher.encryptString("text", "key"), QVEncryptError);
    EXPECT_THROW((void)cipher.stringByDecryptData(Data(16, 'x'), "key"), QVEncryptError);
  }
  // EXPECT_THROW checks only the exception's type, so its fields are read in a catch block, and
  // FAIL() reports a call that did not throw.
  try {
    (void)QVEncrypt::blockSizeForType(3);
    FAIL() << "no exception";
  } catch (const QVEncryptError& error) {
    EXPECT_EQ(QVEncryptError::domain(), "Encrypt");
    EXPECT_EQ(QVEncryptError::code(), -1);
    EXPECT_EQ(platform::Value(error.userInfo()),
              platform::Value(platform::Value::Dictionary{{"message", "not supported!"}}));
    EXPECT_STREQ(error.what(), "not supported!");
  }
}

// The CBC half of the DES test above relies on these defaults, since it makes its cipher without
// arguments.
TEST(QVEncryptTest, DefaultsAreDesWithoutVectorOrOptions) {
  const QVEncrypt cipher;
  EXPECT_EQ(cipher.type(), QVEncrypt::kTypeDES);
  EXPECT_EQ(cipher.option(), 0u);
  EXPECT_FALSE(cipher.iv().has_value());
  EXPECT_EQ(QVEncrypt::blockSizeForType(QVEncrypt::kTypeDES), 8u);
  EXPECT_EQ(QVEncrypt::blockSizeForType(QVEncrypt::kTypeAES128), 16u);
}

}  // namespace
}  // namespace tidora
