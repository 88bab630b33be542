/*
 * Checks crypt() against known answers, against itself and against its error codes. Published
 * vectors fix the raw cipher output in both directions; the round trips then vary key size, mode
 * and length, and look at the padding bytes themselves. The remaining tests cover the default and
 * overlong initial vector, rejected parameters, and malformed padding on decrypt. Most tests are
 * tables of rows run in a loop, with SCOPED_TRACE naming the failing row. The tests share only
 * constants and the hex helper, so they can run in any order.
 */
#include "platform/crypto/Cipher.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <string>
#include <vector>

#include "platform/foundation/DataCodec.h"

namespace platform {
namespace {

Data fromHex(std::string_view hex) {
  return hexDecode(hex).value();
}

// CBC has no bit of its own: it is what crypt() uses when ECBMode is absent. So kCbc is the empty
// set, and kPadded on its own means CBC with padding.
constexpr auto kEcb = CryptOptions::ECBMode;
constexpr auto kCbc = CryptOptions::None;
constexpr auto kPadded = CryptOptions::PKCS7Padding;

// If the legacy provider cannot be loaded, crypt() answers Unimplemented for single DES, so the
// DES rows further down fail as well; this test then points to the cause.
TEST(CipherTest, SingleDesIsAvailable) {
  EXPECT_TRUE(legacyCiphersAvailable());
}

// Key, vector and texts are hex. The rows carry no padding option, so plain and cipher must be
// whole blocks of equal length.
struct VectorCase {
  const char* name;
  CryptAlgorithm alg;
  CryptOptions options;
  const char* key;
  const char* iv;  // nullptr: none given
  const char* plain;
  const char* cipher;
};

TEST(CipherTest, EncryptsAndDecryptsPublishedVectors) {
  // Four 16-byte blocks, so the CBC row that uses it also covers chaining from one block to the
  // next.
  const char* kSp800Plain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  const std::vector<VectorCase> cases = {
      {"FIPS-197 AES-128", CryptAlgorithm::AES128, kEcb, "000102030405060708090a0b0c0d0e0f",
       nullptr, "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"FIPS-197 AES-192", CryptAlgorithm::AES128, kEcb,
       "000102030405060708090a0b0c0d0e0f1011121314151617", nullptr,
       "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"FIPS-197 AES-256", CryptAlgorithm::AES128, kEcb,
       "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", nullptr,
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      {"SP 800-38A ECB-AES128", CryptAlgorithm::AES128, kEcb, "2b7e151628aed2a6abf7158809cf4f3c",
       nullptr, kSp800Plain,
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
       "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
      {"SP 800-38A CBC-AES128", CryptAlgorithm::AES128, kCbc, "2b7e151628aed2a6abf7158809cf4f3c",
       "000102030405060708090a0b0c0d0e0f", kSp800Plain,
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"SP 800-38A CBC-AES256", CryptAlgorithm::AES128, kCbc,
       "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "000102030405060708090a0b0c0d0e0f", "6bc1bee22e409f96e93d7e117393172a",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd6"},
      {"DES classic", CryptAlgorithm::DES, kEcb, "133457799bbcdff1", nullptr, "0123456789abcdef",
       "85e813540f0ab405"},
      // With three equal keys triple DES collapses to single DES, so the classic answer holds.
      {"3DES with equal keys", CryptAlgorithm::TripleDES, kEcb,
       "133457799bbcdff1133457799bbcdff1133457799bbcdff1", nullptr, "0123456789abcdef",
       "85e813540f0ab405"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Data key = fromHex(c.key);
    const Data plain = fromHex(c.plain);
    const Data cipher = fromHex(c.cipher);
    std::optional<std::span<const uint8_t>> iv;
    // The span in iv only views these bytes, so they are declared outside the if to stay alive
    // through both crypt() calls.
    Data ivBytes;
    if (c.iv) {
      ivBytes = fromHex(c.iv);
      iv = ivBytes;
    }
    const CryptResult encrypted = crypt(CryptOperation::Encrypt, c.alg, c.options, key, iv, plain);
    EXPECT_EQ(encrypted.status, CryptStatus::Success);
    // Compared as text, so a mismatch prints readable hex; the table has to use the same letter
    // case as hexEncode.
    EXPECT_EQ(hexEncode(encrypted.bytes), c.cipher);
    // Decrypts the published cipher text, not the output from above, so each direction is checked
    // on its own.
    const CryptResult decrypted = crypt(CryptOperation::Decrypt, c.alg, c.options, key, iv, cipher);
    EXPECT_EQ(decrypted.status, CryptStatus::Success);
    EXPECT_EQ(decrypted.bytes, plain);
  }
}

TEST(CipherTest, MissingIvInCbcModeIsAllZeros) {
  const Data key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const Data plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  const Data zeros(16, 0);
  const auto withoutIv =
      crypt(CryptOperation::Encrypt, CryptAlgorithm::AES128, kCbc, key, std::nullopt, plain);
  const auto withZeroIv =
      crypt(CryptOperation::Encrypt, CryptAlgorithm::AES128, kCbc, key, zeros, plain);
  // A failed call returns no bytes, so two failures would compare equal below, and the iterator to
  // byte 16 would run past the end.
  ASSERT_TRUE(withoutIv.ok());
  EXPECT_EQ(withoutIv.bytes, withZeroIv.bytes);
  // The chaining really happens: the second block differs from ECB's.
  const auto ecb =
      crypt(CryptOperation::Encrypt, CryptAlgorithm::AES128, kEcb, key, std::nullopt, plain);
  EXPECT_EQ(hexEncode(ecb.bytes),
            "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf");
  // CBC XORs the first block with the vector, and zeros change nothing, so block one equals ECB's.
  // Block two is XORed with the first cipher block, which is where the outputs part.
  EXPECT_EQ(Data(withoutIv.bytes.begin(), withoutIv.bytes.begin() + 16),
            Data(ecb.bytes.begin(), ecb.bytes.begin() + 16));
  EXPECT_NE(withoutIv.bytes, ecb.bytes);
}

TEST(CipherTest, IvLongerThanABlockUsesItsFirstBlock) {
  // Callers passed the key string as the vector; with AES-256 that is 32 bytes.
  const Data key(32, 0x42);
  // The second half is all ff, unlike the first, so a vector taken from anywhere but the first 16
  // bytes would change the result.
  const Data longIv = fromHex("000102030405060708090a0b0c0d0e0fffffffffffffffffffffffffffffffff");
  const Data firstBlock(longIv.begin(), longIv.begin() + 16);
  const Data plain(16, 0x11);
  const auto a = crypt(CryptOperation::Encrypt, CryptAlgorithm::AES128, kCbc, key, longIv, plain);
  const auto b =
      crypt(CryptOperation::Encrypt, CryptAlgorithm::AES128, kCbc, key, firstBlock, plain);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.bytes, b.bytes);
}

// The block size is written out here, not asked of the library, so the expected padding is worked
// out independently.
struct Setup {
  const char* name;
  CryptAlgorithm alg;
  size_t keySize;
  size_t blockSize;
};

// The three AES rows share one algorithm value; the key size alone selects the variant.
const Setup kSetups[] = {
    {"DES", CryptAlgorithm::DES, 8, 8},          {"3DES", CryptAlgorithm::TripleDES, 24, 8},
    {"AES-128", CryptAlgorithm::AES128, 16, 16}, {"AES-192", CryptAlgorithm::AES128, 24, 16},
    {"AES-256", CryptAlgorithm::AES128, 32, 16},
};

TEST(CipherTest, Pkcs7RoundTripsEveryLengthInBothModes) {
  for (const auto& setup : kSetups) {
    for (CryptOptions mode : {kEcb, kCbc}) {
      const CryptOptions options = mode | kPadded;
      Data key(setup.keySize);
      // Gives distinct bytes, from 1 up to 218 for a 32-byte key. The three 8-byte parts of the
      // triple DES key therefore differ, and it does not collapse to single DES.
      for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
      const Data iv(setup.blockSize, 0x5a);
      // 0 to 33 takes in the empty input, exact blocks and one byte either side of them, for both
      // 8 and 16 byte blocks.
      for (size_t length = 0; length <= 33; ++length) {
        SCOPED_TRACE(std::string(setup.name) + (mode == kEcb ? " ECB " : " CBC ") +
                     std::to_string(length));
        Data plain(length);
        for (size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i);
        const auto encrypted = crypt(CryptOperation::Encrypt, setup.alg, options, key, iv, plain);
        ASSERT_EQ(encrypted.status, CryptStatus::Success);
        // With 16-byte blocks, length 5 gives 11 bytes of padding and 16 in total; length 16 gives
        // a further 16 and 32 in total.
        const size_t padLength = setup.blockSize - length % setup.blockSize;
        ASSERT_EQ(encrypted.bytes.size(), length + padLength);

        // The padding is PKCS#7 on the wire: n bytes of value n, a whole block when aligned.
        const auto raw = crypt(CryptOperation::Decrypt, setup.alg, mode, key, iv, encrypted.bytes);
        // Decrypting with the mode alone leaves the padding in the output. For AES and length 14,
        // the last two bytes must both be 2.
        ASSERT_EQ(raw.status, CryptStatus::Success);
        EXPECT_EQ(Data(raw.bytes.begin(), raw.bytes.begin() + static_cast<long>(length)), plain);
        for (size_t i = length; i < raw.bytes.size(); ++i) EXPECT_EQ(raw.bytes[i], padLength);

        const auto decrypted =
            crypt(CryptOperation::Decrypt, setup.alg, options, key, iv, encrypted.bytes);
        ASSERT_EQ(decrypted.status, CryptStatus::Success);
        EXPECT_EQ(decrypted.bytes, plain);
      }
    }
  }
}

// Only sizes are given, since the statuses tested here do not depend on the contents; the loop
// fills in constant bytes. An empty ivSize passes no vector at all.
struct ErrorCase {
  const char* name;
  CryptOperation op;
  CryptAlgorithm alg;
  CryptOptions options;
  size_t keySize;
  std::optional<size_t> ivSize;
  size_t dataSize;
  CryptStatus expected;
};

TEST(CipherTest, RejectsBadParametersAndMisalignedInput) {
  const auto kEnc = CryptOperation::Encrypt;
  const auto kDec = CryptOperation::Decrypt;
  const auto kAes = CryptAlgorithm::AES128;
  const auto kDes = CryptAlgorithm::DES;
  // Each rejected row has a single thing wrong, so the status can be traced to it. On decrypt,
  // padding does not excuse a partial block: 17 % 16 is 1, an AlignmentError. Zero bytes count as
  // aligned but hold no padding to read, hence DecodeError.
  const std::vector<ErrorCase> cases = {
      {"DES 7-byte key", kEnc, kDes, kPadded, 7, std::nullopt, 8, CryptStatus::ParamError},
      {"DES 16-byte key", kEnc, kDes, kPadded, 16, std::nullopt, 8, CryptStatus::ParamError},
      {"3DES 16-byte key", kEnc, CryptAlgorithm::TripleDES, kPadded, 16, std::nullopt, 8,
       CryptStatus::ParamError},
      {"AES empty key", kEnc, kAes, kPadded, 0, std::nullopt, 16, CryptStatus::ParamError},
      {"AES 15-byte key", kEnc, kAes, kPadded, 15, std::nullopt, 16, CryptStatus::ParamError},
      {"AES 20-byte key", kDec, kAes, kPadded, 20, std::nullopt, 16, CryptStatus::ParamError},
      {"AES short IV in CBC", kEnc, kAes, kPadded, 16, 8, 16, CryptStatus::ParamError},
      {"DES short IV in CBC", kDec, kDes, kCbc, 8, 4, 8, CryptStatus::ParamError},
      {"unknown option bit", kEnc, kAes, static_cast<CryptOptions>(4), 16, std::nullopt, 16,
       CryptStatus::ParamError},
      {"unknown algorithm", kEnc, static_cast<CryptAlgorithm>(9), kPadded, 16, std::nullopt, 16,
       CryptStatus::ParamError},
      {"unknown operation", static_cast<CryptOperation>(5), kAes, kPadded, 16, std::nullopt, 16,
       CryptStatus::ParamError},
      {"encrypt 15 bytes unpadded", kEnc, kAes, kEcb, 16, std::nullopt, 15,
       CryptStatus::AlignmentError},
      {"encrypt 9 bytes unpadded DES", kEnc, kDes, kCbc, 8, std::nullopt, 9,
       CryptStatus::AlignmentError},
      {"decrypt 17 bytes padded", kDec, kAes, kPadded, 16, std::nullopt, 17,
       CryptStatus::AlignmentError},
      {"decrypt nothing padded", kDec, kAes, kPadded, 16, std::nullopt, 0,
       CryptStatus::DecodeError},
      // The same shapes that are fine: a short IV is ignored in ECB, no input without padding.
      {"ECB ignores short IV", kEnc, kAes, kEcb | kPadded, 16, 3, 5, CryptStatus::Success},
      {"decrypt nothing unpadded", kDec, kAes, kCbc, 16, std::nullopt, 0, CryptStatus::Success},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Data key(c.keySize, 0x31);
    const Data data(c.dataSize, 0x20);
    Data ivBytes;
    std::optional<std::span<const uint8_t>> iv;
    if (c.ivSize) {
      ivBytes.assign(*c.ivSize, 0x07);
      iv = ivBytes;
    }
    const CryptResult result = crypt(c.op, c.alg, c.options, key, iv, data);
    EXPECT_EQ(result.status, c.expected);
    // A failure must not hand back partial output. Success is left out because decrypting nothing
    // without padding is rightly empty.
    if (!result.ok()) {
      EXPECT_TRUE(result.bytes.empty());
    }
  }
}

TEST(CipherTest, MalformedPaddingIsADecodeError) {
  // Each last block is encrypted raw, then decrypted as if it carried PKCS#7 padding.
  const std::vector<std::pair<const char*, std::string>> lastBlocks = {
      {"pad byte zero", "00112233445566778899aabbccddee00"},
      {"pad byte above the block size", "00112233445566778899aabbccddee11"},
      {"pad bytes disagree", "00112233445566778899aabbccdd0302"},
      {"pad of sixteen with one stray", "01101010101010101010101010101010"},
  };
  const Data key(16, 0x0c);
  for (const auto& [name, block] : lastBlocks) {
    SCOPED_TRACE(name);
    const auto sealed = crypt(CryptOperation::Encrypt, CryptAlgorithm::AES128, kCbc, key,
                              std::nullopt, fromHex(block));
    // Needed for the test to mean anything: a failed seal leaves no bytes, and a padded decrypt of
    // empty input is a DecodeError too.
    ASSERT_TRUE(sealed.ok());
    const auto opened = crypt(CryptOperation::Decrypt, CryptAlgorithm::AES128, kPadded, key,
                              std::nullopt, sealed.bytes);
    EXPECT_EQ(opened.status, CryptStatus::DecodeError);
    EXPECT_TRUE(opened.bytes.empty());
    // The failure is answered here; nothing is left queued for the thread's next TLS call.
    EXPECT_EQ(ERR_peek_error(), 0u);
  }
}

}  // namespace
}  // namespace platform
