// The uploader against the loopback statistics host: the whole exchange under both ciphers read
// back field by field, every way the exchange can fail, and the framing of the payload.
#include "publish/QVStat/QVStatV5RecordUploader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/foundation/DataCodec.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "publish/QVStat/NSString+QVStatV5.h"
#include "publish/QVStat/QVEncrypt.h"
#include "tools/peers/StatisticsPeer.h"

namespace tidora {
namespace {

using platform::StatisticsPeer;
using platform::StatisticsPeerFault;
using platform::Value;
using Records = QVStatV5RecordUploader::Records;

// The 12 common infos the engine sends, with texts that need escaping where the query escapes.
Value::Dictionary commonInfos() {
  // The channel and appVersion both hold a "/" so that the key exchange can show the difference
  // between them: the channel travels raw as "web/42", while the version is escaped to "2.1%2Fb".
  // The uid is a number, so a comparison with what the host read back has to go through its text,
  // "42".
  return {{"appVersion", "2.1/b"},      {"channel", "web/42"},  {"did", "UD-1 2"},
          {"mac", "02:00:00:00:00:00"}, {"deviceId", "imei#9"}, {"os", "Linux 6"},
          {"model", "x86_64"},          {"lang", "zh-Hans"},    {"tz", "+0800"},
          {"screen", "640*1136"},       {"net", "wifi"},        {"uid", 42}};
}

Records sampleRecords() {
  // The part of the name from "#" on is dropped when the record is built, so the host must read
  // "open". The time has a fraction of .75 s to show that the line carries whole seconds only.
  auto open =
      std::make_shared<QVStatV5Record>(nullptr, "open#launch", platform::Date{1700000000.75});
  // An unescaped "&" in this value would end the pair early when the host splits the line, just as
  // the "=" in the key "freed=MB" below would move the border between key and value.
  open->addValue("screen", Value("main & more"));
  open->addValue("count", Value(3));
  auto clean = std::make_shared<QVStatV5Record>(nullptr, "clean", platform::Date{1700000123.0});
  clean->addValue("freed=MB", Value(12.5));
  clean->addValue("名前", Value("値"));
  return {open, clean};
}

// What the host must read back for a record: every value as the text the line carries.
Value::Dictionary expectedLine(const QVStatV5Record& record) {
  Value::Dictionary line;
  for (const auto& [key, value] : record.toDictionary()) {
    // The cast cuts the fraction before the three zeros are added, so 1700000000.75 becomes
    // "1700000000000" and not "1700000000750".
    line[key] = value.isDate()
                    ? fmt::format("{}000", static_cast<int64_t>(value.asDate()->secondsSince1970))
                    : platform::description(value);
  }
  return line;
}

// Takes the contents of the records rather than their pointers, so that two lists taken before and
// after an upload differ if the upload changed a value.
std::vector<Value::Dictionary> dictionariesOf(const Records& records) {
  std::vector<Value::Dictionary> dicts;
  for (const auto& record : records) dicts.push_back(record->toDictionary());
  return dicts;
}

// Gives each test its own loopback host, an uploader pointed at it and the error lines it logged.
// The order of the members matters: uploader_ is initialized from peer_.baseUrl(), so peer_ has to
// be declared before it.
class QVStatV5RecordUploaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on against a host
    // that did not start.
    ASSERT_TRUE(peer_.isRunning());
    uploader_.setLogSink([this](const std::string& line) { logged_.push_back(line); });
  }

  StatisticsPeer peer_;
  QVStatV5RecordUploader uploader_{peer_.baseUrl()};
  std::vector<std::string> logged_;
};

TEST_F(QVStatV5RecordUploaderTest, WholeExchangeReachesTheHostIntactUnderBothCiphers) {
  struct Case {
    int cipher;
    std::string keyType;
  };
  // Both passes share one host, which keeps its lists of requests and uploads, so the checks below
  // look at the newest entries or count from `before`.
  for (const Case& c : {Case{1, "100001"}, Case{2, "100002"}}) {
    SCOPED_TRACE(c.keyType);
    // With a single cipher in the preference the host has no choice left, although the uploader
    // offers both ("type=1,2") in each pass.
    peer_.setCipherPreference({c.cipher});
    const Records records = sampleRecords();
    const size_t before = peer_.uploads().size();
    ASSERT_TRUE(uploader_.uploadRecords(records, commonInfos()));

    const platform::StatisticsKeyExchange exchange = peer_.keyExchanges().back();
    // Eight characters are a whole DES key, and with "00000000" behind them the 16 bytes that
    // AES-128 needs.
    EXPECT_EQ(exchange.session.size(), 8u);
    EXPECT_TRUE(std::ranges::all_of(exchange.session, [](char ch) { return std::isalnum(ch); }));
    // An upload makes two requests, the key exchange and then the data, so the last but one is the
    // exchange of this pass.
    const platform::FakeRequest start = peer_.requests()[peer_.requests().size() - 2];
    EXPECT_EQ(start.method, "GET");
    EXPECT_EQ(start.path, "/start/");
    // The channel goes as it is; the other infos are escaped.
    EXPECT_EQ(start.rawQuery,
              "s=" + qvStat_toHex(exchange.session) +
                  "&ver=2.1%2Fb&pid=web/42&uuid=UD-1%202&mac=02%3A00%3A00%3A00%3A00%3A00"
                  "&imei=imei%239&type=1,2&uver=1&gver=1");
    EXPECT_EQ(exchange.cipher, c.cipher);

    ASSERT_EQ(peer_.uploads().size(), before + 1);
    const platform::StatisticsUpload upload = peer_.uploads().back();
    EXPECT_EQ(upload.error, "");
    EXPECT_EQ(upload.contentType, "application/octet-stream");
    EXPECT_EQ(upload.magic, "QXID");
    EXPECT_EQ(upload.version, "   1");
    EXPECT_EQ(upload.keyIdField, exchange.keyId);
    // Eight digits with leading zeros: a payload of 312 bytes would read "00000312". The number
    // counts the enciphered and gzipped payload without the header, which the next check adds.
    EXPECT_EQ(upload.lengthField, fmt::format("{:08d}", upload.payloadSize));
    EXPECT_EQ(upload.bodySize, QVStatV5RecordUploader::kHeaderSize + upload.payloadSize);
    EXPECT_EQ(upload.keyType, c.keyType);
    // The deciphered text still carries its zero filling, so its size is a multiple of the
    // cipher's block, 8 bytes for DES and 16 for AES.
    EXPECT_EQ(upload.plaintext.size() % (c.cipher == 1 ? 8 : 16), 0u);

    ASSERT_EQ(upload.lines.size(), 2u);
    EXPECT_EQ(upload.lines[0], expectedLine(*records[0]));
    EXPECT_EQ(upload.lines[1], expectedLine(*records[1]));
    EXPECT_EQ(upload.lines[0].at("actionname"), Value("open"));
    // Whole seconds times 1000: the fraction of the record's time is dropped.
    EXPECT_EQ(upload.lines[0].at("actiontime"), Value("1700000000000"));

    ASSERT_EQ(upload.queryPairs.size(), 12u);
    for (const auto& [key, value] : upload.queryPairs) {
      EXPECT_EQ(value, platform::description(commonInfos().at(key))) << key;
    }
    // Twelve pairs need eleven separators; a leading or trailing "&" would raise the count.
    EXPECT_EQ(std::ranges::count(upload.rawQuery, '&'), 11);
    EXPECT_TRUE(logged_.empty());
  }
}

// The host reads the octet-stream Content-Type on both requests, the bodiless key exchange too.
TEST_F(QVStatV5RecordUploaderTest, BothRequestsAnnounceAnOctetStream) {
  ASSERT_TRUE(uploader_.uploadRecords(sampleRecords(), commonInfos()));
  const std::vector<platform::FakeRequest> requests = peer_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_TRUE(requests[0].body.empty());
  EXPECT_EQ(requests[1].method, "POST");
  for (const platform::FakeRequest& request : requests) {
    EXPECT_EQ(request.headers.get("Content-Type"), "application/octet-stream") << request.path;
  }
}

// An empty batch counts as a success, and the request count of 0 shows that not even a key is
// fetched for it.
TEST_F(QVStatV5RecordUploaderTest, AnEmptyBatchSucceedsWithoutContactingTheHost) {
  EXPECT_TRUE(uploader_.uploadRecords({}, commonInfos()));
  EXPECT_EQ(peer_.requestCount(), 0u);
}

TEST_F(QVStatV5RecordUploaderTest, NoCommonInfosLeavesTheDataPathBare) {
  const Records records = sampleRecords();
  ASSERT_TRUE(uploader_.uploadRecords(records, {}));
  // The key exchange still goes out first, so back() picks the data request, whose query would
  // otherwise hold the common infos.
  const platform::FakeRequest data = peer_.requests().back();
  EXPECT_EQ(data.path, "/data/");
  EXPECT_EQ(data.rawQuery, "");
  EXPECT_EQ(peer_.uploads().back().lines.size(), 2u);
}

TEST_F(QVStatV5RecordUploaderTest, EveryFailureAnswersFalseAndLeavesTheRecords) {
  struct Case {
    std::string name;
    StatisticsPeerFault fault = StatisticsPeerFault::None;
    int cipher = 2;
    std::optional<std::string> keyB{};
    std::optional<std::string> keyId{};
    size_t requests = 1;  // the upload is never sent after a failed exchange
    std::string log{};
  };
  // Rows that stop after the cipher use the default of one request, as the exchange already fails.
  // The short keys are one byte under what their cipher needs: 7 of 8 for DES, 15 of 16 for AES.
  // They arrive in a well-formed reply, and it is making the payload that fails, still before the
  // second request.
  const std::vector<Case> cases = {
      {"start 500",
       StatisticsPeerFault::StartServerError,
       2,
       {},
       {},
       1,
       "_dataByQueryUrl: response error: statistics host: start failed"},
      {"not base64", StatisticsPeerFault::BadBase64},
      {"short reply", StatisticsPeerFault::ShortReply},
      {"length field", StatisticsPeerFault::WrongLengthField},
      {"cipher char", StatisticsPeerFault::UnknownCipherChar},
      {"key type", StatisticsPeerFault::UnknownKeyType},
      {"two fields", StatisticsPeerFault::TwoFieldKeyText},
      {"four fields", StatisticsPeerFault::FourFieldKeyText},
      {"short DES key", StatisticsPeerFault::None, 1, "1234567"},
      {"short AES key", StatisticsPeerFault::None, 2, "0123456789abcde"},
      {"empty AES key", StatisticsPeerFault::None, 2, ""},
      {"empty key id", StatisticsPeerFault::None, 2, {}, ""},
      {"data 500",
       StatisticsPeerFault::DataServerError,
       2,
       {},
       {},
       2,
       "_dataByQueryUrl: response error: statistics host: data failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the host's request count back, so c.requests can be compared as an absolute number in
    // each row.
    peer_.clearRecords();
    logged_.clear();
    // All four settings are written in each pass, also when a row leaves them at their defaults,
    // because the host would otherwise keep those of the row before.
    peer_.setFault(c.fault);
    peer_.setCipherPreference({c.cipher});
    peer_.setKeyText(c.keyB);
    peer_.setKeyId(c.keyId);
    const Records records = sampleRecords();
    const std::vector<Value::Dictionary> before = dictionariesOf(records);

    EXPECT_FALSE(uploader_.uploadRecords(records, commonInfos()));
    EXPECT_EQ(peer_.requestCount(), c.requests);
    EXPECT_EQ(dictionariesOf(records), before);
    // Only an error status with a body is logged. A reply that arrives with a good status but does
    // not decode, or a key that cannot be used, fails without a line.
    if (c.log.empty()) {
      EXPECT_TRUE(logged_.empty());
    } else {
      EXPECT_EQ(logged_, std::vector<std::string>{c.log});
    }
  }
}

TEST_F(QVStatV5RecordUploaderTest, NoHostOrNoAnswerAnswersFalseSilently) {
  // The server lives only in the inner block, so its address outlasts it and the second pass tries
  // a port where it no longer listens.
  std::string closedPort;
  {
    platform::FakeServer gone;
    closedPort = gone.baseUrl();
  }
  for (const std::string& base : {std::string(), closedPort}) {
    SCOPED_TRACE(base);
    // This constructor sets the base URL even from an empty text, while the default constructor
    // leaves it unset and so follows the host role.
    QVStatV5RecordUploader uploader{base};
    uploader.setLogSink([this](const std::string& line) { logged_.push_back(line); });
    EXPECT_FALSE(uploader.uploadRecords(sampleRecords(), commonInfos()));
  }
  EXPECT_EQ(peer_.requestCount(), 0u);
  EXPECT_TRUE(logged_.empty());
}

TEST_F(QVStatV5RecordUploaderTest, FollowsTheStatisticsHostRoleUnlessGivenABaseUrl) {
  platform::HostRoles& roles = platform::HostRoles::shared();
  peer_.pointRoles(roles);
  QVStatV5RecordUploader byRole;
  // The result is kept in a variable and checked only after the override is cleared, since the
  // roles are shared by the whole process and later tests must not inherit this host.
  const bool uploaded = byRole.uploadRecords(sampleRecords(), commonInfos());
  roles.clearOverride(platform::HostRoles::kStatistics);
  EXPECT_TRUE(uploaded);
  EXPECT_EQ(peer_.uploads().size(), 1u);
}

TEST_F(QVStatV5RecordUploaderTest, KeyIdFillsExactlyEightHeaderBytes) {
  struct Case {
    std::string keyId;
    std::string field;
  };
  // "ab" is filled with six spaces and "abcdefghij" loses its last two letters. The host still has
  // to decipher the records with the cut or filled id, which the empty error and the two lines
  // prove.
  for (const Case& c :
       {Case{"ab", "ab      "}, Case{"k1234567", "k1234567"}, Case{"abcdefghij", "abcdefgh"}}) {
    SCOPED_TRACE(c.keyId);
    peer_.setKeyId(c.keyId);
    ASSERT_TRUE(uploader_.uploadRecords(sampleRecords(), commonInfos()));
    const platform::StatisticsUpload upload = peer_.uploads().back();
    EXPECT_EQ(upload.keyIdField, c.field);
    EXPECT_EQ(upload.error, "");
    EXPECT_EQ(upload.lines.size(), 2u);
  }
}

// A reply as the host builds it: cipher character, length of the rest in three digits, and the
// key text zero-filled to whole blocks and enciphered with the session.
std::string keyReply(char cipher, std::string_view keyText, std::string_view session,
                     std::optional<std::string> length = std::nullopt) {
  const int type = cipher == '1' ? 1 : 2;
  const size_t block = type == 1 ? 8 : 16;
  platform::Data padded(keyText.begin(), keyText.end());
  // Rounds up to whole blocks without adding one to a text that already fits: for AES 3 bytes
  // become (3 + 15) / 16 * 16 = 16, while for DES 8 bytes stay (8 + 7) / 8 * 8 = 8.
  padded.resize((padded.size() + block - 1) / block * block, 0);
  // _encryptBody takes the first 16 bytes as both key and vector for AES, which matches how
  // _decryptBody derives them from the session.
  const std::string key = type == 1 ? std::string(session) : std::string(session) + "00000000";
  const auto sealed = QVStatV5RecordUploader::_encryptBody(padded, type, key);
  EXPECT_TRUE(sealed.has_value());
  std::string body(1, cipher);
  // The length counts the enciphered bytes, so one AES block gives "016"; a caller can pass
  // another text to build a reply whose length field is wrong.
  body += length.value_or(fmt::format("{:03}", sealed->size()));
  body.append(sealed->begin(), sealed->end());
  return platform::base64Encode(body);
}

// The span only points into `text`, so the string has to outlive its use; a temporary bound here
// would be gone after the full expression.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(QVStatV5RecordUploaderKeyExchange, ReplyGivesTheKeyOnlyWhenEveryPartIsRight) {
  constexpr std::string_view kSession = "s3ss10n!";
  using Key = QVStatV5RecordUploader::UploadKey;
  struct Case {
    std::string name;
    std::string reply;
    std::optional<Key> key;
  };
  // The key text is 16 + 1 + 6 + 1 + 8 = 32 bytes, exactly two blocks. The row "cipher 3" swaps
  // the first Base64 character, "M", for "3", which turns the decoded first byte from '2' into
  // 0xDE, so it is neither of the two known cipher characters.
  const std::string aes = keyReply('2', "0123456789abcdef|100002|k0000001", kSession);
  // "a|b|c" fills one block of 16 bytes, so the length "017" claims one byte more than the reply
  // has. "+16" names the right number but is not three digits, which catches a parser that accepts
  // a sign. "2ab" ends before the four bytes of cipher character and length are complete.
  const std::vector<Case> cases = {
      {"AES", aes, Key{"k0000001", "0123456789abcdef", "100002"}},
      {"DES", keyReply('1', "01234567|100001|k1", kSession), Key{"k1", "01234567", "100001"}},
      // Whole blocks leave no filling: the last field keeps its last byte.
      {"exact block", keyReply('1', "ab|1|id1", kSession), Key{"id1", "ab", "1"}},
      {"empty fields", keyReply('2', "||", kSession), Key{"", "", ""}},
      {"wrapped Base64", aes.substr(0, 8) + "\r\n" + aes.substr(8),
       Key{"k0000001", "0123456789abcdef", "100002"}},
      {"not Base64", "not base64!", std::nullopt},
      {"too short", platform::base64Encode(std::string("2ab")), std::nullopt},
      {"cipher 3", "3" + aes.substr(1), std::nullopt},
      {"length too big", keyReply('2', "a|b|c", kSession, "017"), std::nullopt},
      {"length not digits", keyReply('2', "a|b|c", kSession, "+16"), std::nullopt},
      {"two fields", keyReply('2', "a|b", kSession), std::nullopt},
      {"four fields", keyReply('2', "a|b|c|d", kSession), std::nullopt},
      {"other session", keyReply('2', "a|b|c", "0ther5es"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = QVStatV5RecordUploader::_keyFromReply(bytesOf(c.reply), kSession);
    // After this both sides either hold a key or lack one, so the early continue skips just the
    // rows that expect none.
    ASSERT_EQ(key.has_value(), c.key.has_value());
    if (!key) continue;
    EXPECT_EQ(key->keyB, c.key->keyB);
    EXPECT_EQ(key->keyType, c.key->keyType);
    EXPECT_EQ(key->keyId, c.key->keyId);
  }
}

TEST(QVStatV5RecordUploaderFraming, HeaderFieldsAndTheirLimits) {
  struct Case {
    std::string keyId;
    size_t length;
    std::optional<std::string> header;
  };
  // The fields add up to 4 + 4 + 8 + 8 = 24 bytes. 99,999,999 is the largest length that fits its
  // eight digits; one more needs a ninth and gives no header.
  for (const Case& c :
       {Case{"k0000001", 1234, "QXID   1k000000100001234"},
        Case{"k1", 0, "QXID   1k1      00000000"},
        Case{"longer-than-8", 99'999'999, "QXID   1longer-t99999999"},
        Case{"k0000001", 100'000'000, std::nullopt}, Case{"", 1234, std::nullopt}}) {
    SCOPED_TRACE(c.keyId);
    EXPECT_EQ(QVStatV5RecordUploader::_headerFor(c.keyId, c.length), c.header);
  }
}

TEST(QVStatV5RecordUploaderFraming, TextIsZeroPaddedToTheCipherBlockOnlyWhenShort) {
  constexpr std::string_view kKey = "0123456789abcdef";
  struct Case {
    std::string keyType;
    size_t textSize;
    size_t cipherSize;
  };
  // A text of 16 bytes is whole blocks for both ciphers and gets no filling, while 17 bytes grow
  // to 32 for AES and 24 for DES.
  for (const Case& c : {Case{"100002", 16, 16}, Case{"100002", 17, 32}, Case{"100001", 16, 16},
                        Case{"100001", 17, 24}}) {
    SCOPED_TRACE(fmt::format("{} {}", c.keyType, c.textSize));
    // "a=" and the rest of the text in one record.
    const std::string text = "a=" + std::string(c.textSize - 2, 'b');
    // The null record in front must leave no trace: an empty line for it would add "\r\n" and make
    // the text two bytes longer than textSize.
    const Records records = {nullptr, QVStatV5Record::fromDictionary({{"a", text.substr(2)}})};
    // Without compression the result is the bare ciphertext, so its size can be checked and it can
    // be deciphered directly.
    const auto sealed = QVStatV5RecordUploader::_dataForRecords(records, c.keyType, kKey, false);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->size(), c.cipherSize);

    const int type = c.keyType == "100001" ? 1 : 2;
    // Builds the opposite cipher independently of the uploader: DES in ECB mode needs no vector,
    // AES takes the key's first 16 bytes as its vector.
    const QVEncrypt cipher = type == 1 ? QVEncrypt(std::nullopt, 1, QVEncrypt::kOptionECBMode)
                                       : QVEncrypt::encryptByStrIv(kKey.substr(0, 16), 2, 0);
    const auto plain = cipher.decryptData(*sealed, kKey);
    ASSERT_TRUE(plain.has_value());
    std::string expected = text;
    // Deciphering does not strip the filling, so the expected text is extended with zero bytes to
    // the same size.
    expected.resize(c.cipherSize, '\0');
    EXPECT_EQ(std::string(plain->begin(), plain->end()), expected);
  }
}

TEST(QVStatV5RecordUploaderFraming, UnusableKeysAndTypesGiveNoPayload) {
  const Records records = {QVStatV5Record::fromDictionary({{"a", "b"}})};
  struct Case {
    std::string keyType;
    std::string keyB;
  };
  // The first two rows have a key long enough for either cipher, so only the type can be refused;
  // the other two have a known type and a key one byte short.
  for (const Case& c : {Case{"100003", "0123456789abcdef"}, Case{"", "0123456789abcdef"},
                        Case{"100001", "1234567"}, Case{"100002", "0123456789abcde"}}) {
    SCOPED_TRACE(c.keyType + " " + c.keyB);
    EXPECT_EQ(QVStatV5RecordUploader::_dataForRecords(records, c.keyType, c.keyB, true),
              std::nullopt);
  }
  // No records give an empty text, which is refused before any cipher is reached, although key
  // type and key are usable.
  EXPECT_EQ(QVStatV5RecordUploader::_dataForRecords({}, "100002", "0123456789abcdef", true),
            std::nullopt);
  // A whole block with a full key leaves the type 3 as the only fault; the 15 bytes below are one
  // short of an AES block.
  const platform::Data block(16, 'x');
  EXPECT_EQ(QVStatV5RecordUploader::_encryptBody(block, 3, "0123456789abcdef"), std::nullopt);
  EXPECT_EQ(QVStatV5RecordUploader::_encryptBody(platform::Data(15, 'x'), 2, "0123456789abcdef"),
            std::nullopt);
}

}  // namespace
}  // namespace tidora
