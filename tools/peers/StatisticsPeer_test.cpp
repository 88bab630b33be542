// The statistics peer: the key exchange for both ciphers, uploads decoded back to their lines,
// and the replies of each fault, driven by a hand-made client.
#include "tools/peers/StatisticsPeer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "platform/crypto/Cipher.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/GzipTestSupport.h"
#include "platform/net/HttpClient.h"

namespace platform {
namespace {

// Eight characters, the only length "/start/" accepts, and directly usable as the DES key.
constexpr std::string_view kSession = "aB3dE5gH";

std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string textOf(const Data& data) {
  return std::string(data.begin(), data.end());
}

// Waits for the answer, but for five seconds at most, so a peer that doesn't reply fails the test
// instead of hanging it.
HttpResponse send(HttpRequest request) {
  request.timeoutSeconds = 5.0;
  return HttpClient::sendSync(request);
}

// The session travels as 16 hex digits, two for each character, which the peer turns back into the
// eight characters. The types are passed on as written, such as "1,2".
std::string startUrl(const StatisticsPeer& peer, std::string_view types) {
  return fmt::format("{}/start/?s={}&ver=1.0&type={}", peer.baseUrl(), hexEncode(kSession), types);
}

std::optional<Data> gzip(std::span<const uint8_t> data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return std::nullopt;
  }
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
  // the unused tail is cut off afterwards.
  Data out(deflateBound(&z, data.size()));
  // zlib declares its input pointer non-const by default, though deflate doesn't write through it.
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int code = deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  // Called before the result is checked, so the stream is released on failure too.
  deflateEnd(&z);
  if (code != Z_STREAM_END) return std::nullopt;
  return out;
}

// The key text of a reply, deciphered the way the client does: nullopt when it doesn't decode.
std::optional<std::string> openReply(std::string_view base64, int* cipher = nullptr) {
  const std::optional<Data> reply = base64Decode(base64);
  // The first four bytes are the cipher character and three length digits; without them there is
  // nothing to read.
  if (!reply || reply->size() < 4) return std::nullopt;
  const int type = (*reply)[0] - '0';
  if (cipher) *cipher = type;
  const std::string digits(reply->begin() + 1, reply->begin() + 4);
  // A normal AES reply is 36 bytes: "2032" and 32 enciphered bytes. WrongLengthField announces 33
  // there and ends here with nullopt.
  if (std::stoul(digits) != reply->size() - 4) return std::nullopt;
  const std::span<const uint8_t> sealed(reply->data() + 4, reply->size() - 4);
  // Built by hand rather than shared with the peer, so a change to the key rule on one side alone
  // makes these tests fail.
  const std::string aesKey = std::string(kSession) + "00000000";
  const CryptResult plain =
      type == 1 ? crypt(CryptOperation::Decrypt, CryptAlgorithm::DES, CryptOptions::ECBMode,
                        bytesOf(kSession), std::nullopt, sealed)
                : crypt(CryptOperation::Decrypt, CryptAlgorithm::AES128, CryptOptions::None,
                        bytesOf(aesKey), bytesOf(aesKey), sealed);
  if (!plain.ok()) return std::nullopt;
  std::string text = textOf(plain.bytes);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// A complete upload body for `text` under an AES-128 key.
std::string uploadBody(std::string_view keyId, std::string_view keyB, std::string_view text) {
  Data padded(text.begin(), text.end());
  // Rounds up to whole 16-byte blocks: 3 bytes become (3 + 15) / 16 * 16 = 16. The cipher runs
  // without padding of its own, and the peer drops the zeros again in decodeLines.
  padded.resize((padded.size() + 15) / 16 * 16, 0);
  const auto key = bytesOf(keyB.substr(0, 16));
  const CryptResult sealed =
      crypt(CryptOperation::Encrypt, CryptAlgorithm::AES128, CryptOptions::None, key, key, padded);
  const Data payload = gzip(sealed.bytes).value_or(Data{});
  // The key id is cut to eight characters or filled with spaces on the right, and the length is
  // written as eight digits. With "QXID" and "   1" that makes the 24-byte header the peer
  // expects.
  std::string body = fmt::format("QXID   1{:<8.8}{:08d}", keyId, payload.size());
  body.append(payload.begin(), payload.end());
  return body;
}

// GoogleTest builds a new fixture for each test, so every test starts with a fresh peer: no
// records, no fault and key ids counting from 1.
class StatisticsPeerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body, so no test runs against a peer without a port.
  void SetUp() override { ASSERT_TRUE(peer_.isRunning()); }

  StatisticsPeer peer_;
};

TEST_F(StatisticsPeerTest, PicksTheFirstPreferredCipherTheClientOffers) {
  struct Case {
    std::vector<int> preference;
    std::string_view offered;
    int cipher;
    std::string keyType;
  };
  // The second row shows that the peer's order beats the client's; the third and fourth show it
  // passing over a favourite the client didn't offer.
  for (const Case& c : {Case{{1}, "1,2", 1, "100001"}, Case{{2, 1}, "1,2", 2, "100002"},
                        Case{{2, 1}, "1", 1, "100001"}, Case{{1, 2}, "2", 2, "100002"}}) {
    SCOPED_TRACE(c.offered);
    peer_.setCipherPreference(c.preference);
    const HttpResponse response = send(HttpRequest::get(startUrl(peer_, c.offered)));
    ASSERT_EQ(response.statusCode, 200);
    int cipher = 0;
    const auto keyText = openReply(response.bodyString(), &cipher);
    ASSERT_TRUE(keyText.has_value());
    EXPECT_EQ(cipher, c.cipher);
    // The peer records an exchange before it answers, so after the response the last entry is the
    // one just made.
    const StatisticsKeyExchange exchange = peer_.keyExchanges().back();
    EXPECT_EQ(exchange.session, kSession);
    EXPECT_EQ(exchange.cipher, c.cipher);
    EXPECT_EQ(exchange.keyB.size(), 16u);
    // Compares the text opened by the client with the peer's own record, which shows that both
    // ends hold the same key, type and id.
    EXPECT_EQ(*keyText, exchange.keyB + "|" + c.keyType + "|" + exchange.keyId);
  }
  // Each exchange has a key id of its own.
  const auto exchanges = peer_.keyExchanges();
  EXPECT_NE(exchanges[0].keyId, exchanges[1].keyId);
}

TEST_F(StatisticsPeerTest, NoCipherInCommonIsRefused) {
  peer_.setCipherPreference({1});
  EXPECT_EQ(send(HttpRequest::get(startUrl(peer_, "2"))).statusCode, 400);
  // A refused exchange is still recorded, with 0 for its cipher.
  EXPECT_EQ(peer_.keyExchanges().back().cipher, 0);
}

TEST_F(StatisticsPeerTest, DecodesAnUploadBackToItsLines) {
  // Nineteen characters on purpose: the reply carries them all, but both ends use only the first
  // 16 as the AES key.
  peer_.setKeyText("0123456789abcdefXYZ");
  peer_.setKeyId("id7");  // shorter than the field: the client fills it with spaces
  ASSERT_EQ(send(HttpRequest::get(startUrl(peer_, "2"))).statusCode, 200);

  // Escapes in a key and a value, where %26 and %3D must not act as separators, and the three
  // UTF-8 bytes of one Chinese character.
  const std::string text = "actionname=open&k%20ey=a%26b%3Dc\r\nactionname=%E4%B8%AD";
  const HttpResponse response =
      send(HttpRequest::post(peer_.baseUrl() + "/data/?appVersion=1.2&channel=c%2F1",
                             std::string_view(uploadBody("id7", "0123456789abcdefXYZ", text)),
                             "application/octet-stream"));
  EXPECT_EQ(response.statusCode, 200);

  ASSERT_EQ(peer_.uploads().size(), 1u);
  // A copy, because uploads() returns a temporary list and a reference into it would dangle.
  const StatisticsUpload upload = peer_.uploads()[0];
  EXPECT_EQ(upload.error, "");
  EXPECT_EQ(upload.magic, "QXID");
  EXPECT_EQ(upload.version, "   1");
  // The field keeps its filling spaces; only the lookup of the key trims them.
  EXPECT_EQ(upload.keyIdField, "id7     ");
  EXPECT_EQ(upload.lengthField, fmt::format("{:08d}", upload.payloadSize));
  EXPECT_EQ(upload.keyType, "100002");
  EXPECT_EQ(upload.contentType, "application/octet-stream");
  EXPECT_EQ(upload.commonInfos, (Value::Dictionary{{"appVersion", "1.2"}, {"channel", "c/1"}}));
  ASSERT_EQ(upload.lines.size(), 2u);
  EXPECT_EQ(upload.lines[0], (Value::Dictionary{{"actionname", "open"}, {"k ey", "a&b=c"}}));
  EXPECT_EQ(upload.lines[1], (Value::Dictionary{{"actionname", "中"}}));
}

// Each body passes the checks that come before the one it is meant to fail, so the expected error
// also fixes the order of decodeUpload's checks.
TEST_F(StatisticsPeerTest, RefusesUploadsItCannotDecode) {
  peer_.setKeyText("0123456789abcdef");
  peer_.setKeyId("known123");
  ASSERT_EQ(send(HttpRequest::get(startUrl(peer_, "2"))).statusCode, 200);
  const std::string good = uploadBody("known123", "0123456789abcdef", "a=1");
  std::string wrongLength = good;
  // Byte 23 is the last length digit. Moving it up by one, or from 9 to 0, keeps the field numeric
  // but makes it disagree with the payload.
  wrongLength[23] = static_cast<char>(wrongLength[23] == '9' ? '0' : wrongLength[23] + 1);
  struct Case {
    std::string name;
    std::string body;
    std::string error;
  };
  // The "gzip" row keeps 16 good header bytes and announces 4 for "abcd", so the length agrees and
  // only the unpacking fails.
  for (const Case& c :
       {Case{"short", "QXID   1", "header too short"},
        Case{"magic", "QXIE" + good.substr(4), "bad magic or version"},
        Case{"length", wrongLength, "length field disagrees with the payload"},
        Case{"key id", uploadBody("other", "0123456789abcdef", "a=1"), "unknown key id"},
        Case{"gzip", good.substr(0, 16) + "00000004abcd", "payload is not gzip"}}) {
    SCOPED_TRACE(c.name);
    const HttpResponse response = send(HttpRequest::post(
        peer_.baseUrl() + "/data/", std::string_view(c.body), "application/octet-stream"));
    EXPECT_EQ(response.statusCode, 400);
    EXPECT_EQ(peer_.uploads().back().error, c.error);
  }
}

// A payload of 64 KiB that unpacks to 64 MiB of zeros: the peer stops unpacking at the bound,
// answers 413 naming it, and keeps no text of it.
TEST_F(StatisticsPeerTest, AnUploadThatUnpacksPastTheBoundIsRefused) {
  // The key must exist first: an unknown key id would be refused before any unpacking.
  ASSERT_EQ(send(HttpRequest::get(startUrl(peer_, "2"))).statusCode, 200);
  // Key ids are handed out in order: the first is known without reading the reply.
  ASSERT_EQ(peer_.keyExchanges().back().keyId, "k0000001");
  // 64 blocks of 1 MiB against a bound of 16 MiB. The payload isn't enciphered, which doesn't
  // matter because the peer gives up before that step.
  const std::string payload = testing::gzipRepeated(std::string(1 << 20, '\0'), 64);
  const std::string body = fmt::format("QXID   1k0000001{:08d}", payload.size()) + payload;
  const HttpResponse response = send(HttpRequest::post(
      peer_.baseUrl() + "/data/", std::string_view(body), "application/octet-stream"));
  EXPECT_EQ(response.statusCode, 413);
  // The number is 16 * 1024 * 1024, written out, so changing kLargestRecordText means changing
  // this line as well.
  EXPECT_NE(response.bodyString().find("unpacks to more than 16777216 bytes"), std::string::npos)
      << response.bodyString();
  ASSERT_EQ(peer_.uploads().size(), 1u);
  EXPECT_TRUE(peer_.uploads()[0].plaintext.empty());
  EXPECT_TRUE(peer_.uploads()[0].tooLarge);
}

TEST_F(StatisticsPeerTest, FaultsBreakTheReplyAsNamed) {
  // Each fault's reply as the client reads it: status, Base64, length, cipher and fields.
  struct Case {
    StatisticsPeerFault fault;
    int status;
    bool base64;
    size_t minimumSize;  // of the decoded reply
    char cipherChar;
    bool lengthAgrees;
    size_t fields;  // of the key text; 0 to skip
    std::string keyType;
  };
  using F = StatisticsPeerFault;
  // All rows use one peer, and each setFault replaces the fault before it. DataServerError is
  // absent because it affects only "/data/".
  for (const Case& c : {
           Case{F::None, 200, true, 4, '2', true, 3, "100002"},
           Case{F::StartServerError, 500, false, 0, 0, false, 0, ""},
           Case{F::BadBase64, 200, false, 0, 0, false, 0, ""},
           Case{F::ShortReply, 200, true, 0, '2', false, 0, ""},
           Case{F::WrongLengthField, 200, true, 4, '2', false, 0, ""},
           Case{F::UnknownCipherChar, 200, true, 4, '3', true, 0, ""},
           Case{F::UnknownKeyType, 200, true, 4, '2', true, 3, "100003"},
           Case{F::TwoFieldKeyText, 200, true, 4, '2', true, 2, "100002"},
           Case{F::FourFieldKeyText, 200, true, 4, '2', true, 4, "100002"},
       }) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    peer_.setFault(c.fault);
    const HttpResponse response = send(HttpRequest::get(startUrl(peer_, "1,2")));
    EXPECT_EQ(response.statusCode, c.status);
    if (c.status != 200) {
      EXPECT_FALSE(response.body.empty());
      continue;
    }
    const std::optional<Data> reply = base64Decode(response.bodyString());
    ASSERT_EQ(reply.has_value(), c.base64);
    if (!reply) continue;
    // A minimum of 0 marks the row whose reply is cut to 3 bytes; it must leave the loop before
    // the length digits are read.
    if (c.minimumSize == 0) {
      EXPECT_LT(reply->size(), 4u);
      continue;
    }
    EXPECT_EQ((*reply)[0], c.cipherChar);
    const size_t announced = std::stoul(std::string(reply->begin() + 1, reply->begin() + 4));
    EXPECT_EQ(announced == reply->size() - 4, c.lengthAgrees);
    // WrongLengthField needs the 0 here, because openReply returns nullopt when the length
    // disagrees.
    if (c.fields == 0) continue;
    const auto keyText = openReply(response.bodyString());
    ASSERT_TRUE(keyText.has_value());
    // Fields are one more than the separators; the random key text holds only letters and digits,
    // so it adds none.
    EXPECT_EQ(std::ranges::count(*keyText, '|') + 1, static_cast<long>(c.fields));
    // The key type starts after 16 characters of key text and one "|", at offset 17, and has six
    // digits.
    EXPECT_EQ(keyText->substr(17, 6), c.keyType);
  }
}

TEST_F(StatisticsPeerTest, DataServerErrorStillRecordsTheUpload) {
  peer_.setKeyText("0123456789abcdef");
  peer_.setKeyId("known123");
  ASSERT_EQ(send(HttpRequest::get(startUrl(peer_, "2"))).statusCode, 200);
  // Set after the exchange, though "/start/" ignores this fault; what matters is that it is in
  // force when the upload arrives.
  peer_.setFault(StatisticsPeerFault::DataServerError);
  const HttpResponse response =
      send(HttpRequest::post(peer_.baseUrl() + "/data/",
                             std::string_view(uploadBody("known123", "0123456789abcdef", "a=1")),
                             "application/octet-stream"));
  EXPECT_EQ(response.statusCode, 500);
  EXPECT_EQ(response.bodyString(), "statistics host: data failed");
  ASSERT_EQ(peer_.uploads().size(), 1u);
  // The lines are there despite the 500, so the upload was decoded in full before the fault chose
  // the answer.
  EXPECT_EQ(peer_.uploads()[0].lines, (std::vector<Value::Dictionary>{{{"a", "1"}}}));
}

}  // namespace
}  // namespace platform
