/*
 * Runs the host's side of a statistics upload behind two routes and records what arrives.
 * answerStart chooses a cipher, makes a key and stores it in sessions_ under its key id. A later
 * POST names that id in its header, and decodeUpload finds the key, unpacks and deciphers the
 * payload and splits the text into lines. An exchange must therefore come before its upload, or
 * the upload ends as "unknown key id". The setters and both handlers share the settings, sessions
 * and records under mutex_, which decoding holds only while it looks up the key.
 */
#include "tools/peers/StatisticsPeer.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <random>

#include "platform/crypto/Cipher.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/Gzip.h"
#include "platform/foundation/Strings.h"
#include "tools/peers/ShownField.h"

namespace platform {
namespace {

// Four bytes of magic, four of version, eight of key id and eight of length digits: 4 + 4 + 8 + 8
// = 24.
constexpr size_t kHeaderSize = 24;
constexpr size_t kKeyIdSize = 8;

// The span only points into the text, so the text must outlive it.
std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The engine is per thread, so callers on different threads need no lock. The alphabet has no "|",
// so a random key text can't add a field to the reply that answerStart joins with that character.
std::string randomText(size_t length) {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 engine{std::random_device{}()};
  // Both bounds are inclusive, hence the - 1.
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::string text(length, ' ');
  for (char& c : text) c = kAlphabet[pick(engine)];
  return text;
}

// The client writes its session string as the hex of each character; the characters are ASCII
// letters and digits, so two digits each.
std::optional<std::string> sessionFromHex(std::string_view hex) {
  const std::optional<Data> bytes = hexDecode(hex);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// Keeps the client's order and skips items that don't start with a number: "1,x,2" gives {1, 2}. A
// trailing comma adds nothing, because the loop ends once the rest is empty.
std::vector<int> offeredTypes(std::string_view list) {
  std::vector<int> types;
  for (std::string_view rest = list; !rest.empty();) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    int type = 0;
    if (std::from_chars(item.data(), item.data() + item.size(), type).ec == std::errc()) {
      types.push_back(type);
    }
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return types;
}

// Every cipher but 1 gets the AES name, so callers must have narrowed the value to 1 or 2 first,
// as answerStart does.
std::string keyTypeOf(int cipher) {
  return cipher == 1 ? "100001" : "100002";
}

// The inverse of keyTypeOf; 0 means a name it doesn't give out. Stored sessions carry only
// keyTypeOf's names, so decodeUpload doesn't meet the 0.
int cipherOfKeyType(std::string_view keyType) {
  if (keyType == "100001") return 1;
  if (keyType == "100002") return 2;
  return 0;
}

Data zeroPadded(std::string_view text, size_t block) {
  Data bytes(text.begin(), text.end());
  // With 23 bytes and a block of 16, over is 7 and the new size is 23 + 16 - 7 = 32. Text that
  // already fills its blocks gets no extra one.
  if (const size_t over = bytes.size() % block; over != 0)
    bytes.resize(bytes.size() + block - over);
  return bytes;
}

// The cipher of the key exchange and of the payload: DES in ECB mode with the first 8 bytes of
// `key`, or AES-128 in CBC mode with the first 16 bytes as key and vector; no padding either way.
std::optional<Data> runCipher(CryptOperation op, int cipher, std::string_view key,
                              std::span<const uint8_t> data) {
  // A longer key is cut to this size and a shorter one is refused, so a fixed key text of 19
  // characters works with its first 16 under AES.
  const size_t size = cipher == 1 ? 8 : 16;
  if (key.size() < size) return std::nullopt;
  const auto keyBytes = bytesOf(key.substr(0, size));
  const CryptResult result =
      cipher == 1
          ? crypt(op, CryptAlgorithm::DES, CryptOptions::ECBMode, keyBytes, std::nullopt, data)
          : crypt(op, CryptAlgorithm::AES128, CryptOptions::None, keyBytes, keyBytes, data);
  if (!result.ok()) return std::nullopt;
  return result.bytes;
}

// The session string's AES key: the session followed by "00000000", as the client forms it.
std::string sessionKey(int cipher, const std::string& session) {
  // DES takes the 8-character session as it is; AES needs 16 bytes, which the eight zeros
  // complete.
  return cipher == 1 ? session : session + "00000000";
}

std::string trimTrailingSpaces(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// How the key id is looked up: as the header carries it (cut to 8 bytes), without the spaces
// that fill a shorter id.
std::string keyIdLookup(std::string_view keyId) {
  // Storing and finding a session both go through here, so "id7" from the exchange and "id7     "
  // from a header meet at "id7". Ids that agree in their first 8 bytes share one entry.
  return trimTrailingSpaces(std::string(keyId.substr(0, kKeyIdSize)));
}

// Gives one part more than there are separators, empty parts included: "a&&b" gives "a", "" and
// "b", and an empty text gives one empty part. The parts point into the text. The separator must
// not be empty, or the loop would never advance.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

// What a decoded upload holds in memory: its texts, and each record line's pairs with the cost of
// a dictionary entry. A history is bounded by this, not by the request's size: a small packed
// body can unpack to far more.
size_t keptBytes(const StatisticsUpload& upload) {
  // A flat allowance for each entry besides its characters: the pair "a=1" counts 64 + 1 + 1 = 66
  // bytes.
  constexpr size_t kEntryCost = 64;
  size_t bytes = sizeof upload + upload.rawQuery.size() + upload.contentType.size() +
                 upload.magic.size() + upload.version.size() + upload.keyIdField.size() +
                 upload.lengthField.size() + upload.keyType.size() + upload.plaintext.size() +
                 upload.error.size();
  for (const auto& [key, value] : upload.queryPairs) bytes += kEntryCost + key.size() + value.size();
  // The same pairs as queryPairs, counted again because the upload holds them twice.
  for (const auto& [key, value] : upload.commonInfos) {
    bytes += kEntryCost + key.size() + value.asString().value_or("").size();
  }
  for (const Value::Dictionary& line : upload.lines) {
    bytes += sizeof line;
    for (const auto& [key, value] : line) {
      bytes += kEntryCost + key.size() + value.asString().value_or("").size();
    }
  }
  return bytes;
}

FakeResponse errorAnswer(int status, std::string body) {
  return FakeResponse::text(std::move(body), status);
}

}  // namespace

// The handlers capture this, which stays valid because the class can be neither copied nor
// assigned.
StatisticsPeer::StatisticsPeer() {
  server_.route("GET", std::string(kStartPath),
                [this](const FakeRequest& request) { return answerStart(request); });
  server_.route("POST", std::string(kDataPath),
                [this](const FakeRequest& request) { return answerData(request); });
}

StatisticsPeer::~StatisticsPeer() = default;

void StatisticsPeer::pointRoles(HostRoles& roles) const {
  roles.setOverride(std::string(HostRoles::kStatistics), baseUrl());
}

// Takes effect at the next "/start/". With an empty list no cipher is ever chosen and each
// exchange that gets as far as the choice is refused.
void StatisticsPeer::setCipherPreference(std::vector<int> preference) {
  std::lock_guard lock(mutex_);
  preference_ = std::move(preference);
}

// The reply carries the whole text, but runCipher uses only its first 8 bytes for DES or 16 for
// AES. A shorter text can still be exchanged, yet its uploads can't be deciphered.
void StatisticsPeer::setKeyText(std::optional<std::string> keyB) {
  std::lock_guard lock(mutex_);
  fixedKeyB_ = std::move(keyB);
}

void StatisticsPeer::setKeyId(std::optional<std::string> keyId) {
  std::lock_guard lock(mutex_);
  fixedKeyId_ = std::move(keyId);
}

// One fault at a time; it stays in force until the next call.
void StatisticsPeer::setFault(StatisticsPeerFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

// Returned by value, so the caller reads its list without the lock while new requests arrive.
std::vector<StatisticsKeyExchange> StatisticsPeer::keyExchanges() const {
  std::lock_guard lock(mutex_);
  return exchanges_.all();
}

std::vector<StatisticsUpload> StatisticsPeer::uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_.all();
}

// sessions_ and nextKeyId_ are left alone, so earlier keys still decode uploads and generated ids
// go on counting.
void StatisticsPeer::clearRecords() {
  std::lock_guard lock(mutex_);
  server_.clearRequests();
  exchanges_.clear();
  uploads_.clear();
}

// Holds mutex_ throughout, so the settings can't change in the middle of an exchange.
// StartServerError answers before anything is recorded; a refused session or cipher is recorded
// with what was known by then.
FakeResponse StatisticsPeer::answerStart(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  if (fault_ == StatisticsPeerFault::StartServerError) {
    return errorAnswer(500, "statistics host: start failed");
  }
  StatisticsKeyExchange exchange;
  exchange.query = request.query;
  exchange.offered = offeredTypes(request.queryValue("type"));
  const std::optional<std::string> session = sessionFromHex(request.queryValue("s"));
  // DES uses the session as its 8-byte key and sessionKey adds exactly eight characters for AES,
  // so another length would fit neither.
  if (!session || session->size() != 8) {
    exchanges_.add(std::move(exchange), requestBytes(request));
    return errorAnswer(400, "statistics host: no session");
  }
  exchange.session = *session;
  // The outer loop runs over the peer's list, so its order decides and not the client's: {2, 1}
  // against "1,2" gives 2.
  for (int type : preference_) {
    if (std::ranges::find(exchange.offered, type) != exchange.offered.end()) {
      exchange.cipher = type;
      break;
    }
  }
  // Catches both no match, where the cipher is still 0, and a shared type that runCipher doesn't
  // know, such as 3. The reset makes both read as "none fitted" in the record.
  if (exchange.cipher != 1 && exchange.cipher != 2) {
    exchange.cipher = 0;
    exchanges_.add(std::move(exchange), requestBytes(request));
    return errorAnswer(400, "statistics host: no cipher in common");
  }
  exchange.keyB = fixedKeyB_.value_or(randomText(16));
  exchange.keyType = keyTypeOf(exchange.cipher);
  // Generated ids fill the 8-byte header field: "k0000001", then "k0000002". The argument of
  // value_or is evaluated even when a fixed id is set, so the counter advances with every exchange
  // that gets here.
  exchange.keyId = fixedKeyId_.value_or(fmt::format("k{:07d}", nextKeyId_++));
  // Keeps the real key type. UnknownKeyType changes only the text of the reply, so uploads under
  // this key still decode.
  Session kept{exchange.cipher, exchange.keyB, exchange.keyType};
  const size_t keptBytes = sizeof(Session) + kKeyIdSize + kept.keyB.size() + kept.keyType.size();
  sessions_.put(keyIdLookup(exchange.keyId), std::move(kept), keptBytes);

  // Normally 16 + 1 + 6 + 1 + 8 = 32 bytes, as in a random key followed by "|100002|k0000001",
  // which is whole blocks for either cipher.
  std::string keyText = exchange.keyB + "|";
  keyText += fault_ == StatisticsPeerFault::UnknownKeyType ? "100003" : exchange.keyType;
  if (fault_ != StatisticsPeerFault::TwoFieldKeyText) keyText += "|" + exchange.keyId;
  if (fault_ == StatisticsPeerFault::FourFieldKeyText) keyText += "|extra";
  // Copied because the next statement moves the exchange away.
  const int cipher = exchange.cipher;
  exchanges_.add(std::move(exchange), requestBytes(request));

  // The key text is padded with zero bytes to whole blocks, as the client pads its records.
  const std::optional<Data> sealed =
      runCipher(CryptOperation::Encrypt, cipher, sessionKey(cipher, *session),
                zeroPadded(keyText, cipher == 1 ? 8 : 16));
  if (!sealed) return errorAnswer(500, "statistics host: cipher failed");

  char cipherChar = cipher == 1 ? '1' : '2';
  if (fault_ == StatisticsPeerFault::UnknownCipherChar) cipherChar = '3';
  // The comparison adds 1 when the fault is set: 32 sealed bytes are then announced as "033".
  const size_t announced = sealed->size() + (fault_ == StatisticsPeerFault::WrongLengthField);
  std::string reply = fmt::format("{}{:03d}", cipherChar, announced);
  reply.append(sealed->begin(), sealed->end());
  // Leaves the cipher character and two of the three length digits.
  if (fault_ == StatisticsPeerFault::ShortReply) reply.resize(3);
  if (fault_ == StatisticsPeerFault::BadBase64) return FakeResponse::text("*not base64*");
  return FakeResponse::text(base64Encode(reply));
}

FakeResponse StatisticsPeer::answerData(const FakeRequest& request) {
  // decodeUpload locks mutex_ itself, and the mutex isn't recursive, so this call must stay ahead
  // of the lock below.
  StatisticsUpload upload = decodeUpload(request);
  // This and the next two values are taken now because the upload is moved into uploads_ before
  // the answer is chosen.
  const bool decoded = upload.error.empty();
  const bool tooLarge = upload.tooLarge;
  std::string problem = upload.error;
  // A record weighs what it holds, and never less than the request it came from.
  const size_t kept = std::max(keptBytes(upload), requestBytes(request));
  std::lock_guard lock(mutex_);
  // Recorded before the fault is looked at, so DataServerError still leaves the upload to read.
  // That fault's 500 also takes precedence over 400 and 413.
  uploads_.add(std::move(upload), kept);
  if (fault_ == StatisticsPeerFault::DataServerError) {
    return errorAnswer(500, "statistics host: data failed");
  }
  if (!decoded) return errorAnswer(tooLarge ? 413 : 400, "statistics host: " + problem);
  return FakeResponse::text("ok");
}

// Checks run from the header inwards, and the first failure sets error and returns. Fields filled
// up to then stay, so a refused upload shows how far it got.
StatisticsUpload StatisticsPeer::decodeUpload(const FakeRequest& request) const {
  StatisticsUpload upload;
  upload.rawQuery = request.rawQuery;
  upload.queryPairs = request.query;
  // For a repeated key the last value wins here, while queryPairs keeps them all.
  for (const auto& [key, value] : request.query) upload.commonInfos[key] = value;
  upload.contentType = request.headers.get("Content-Type").value_or("");
  const std::string_view body = request.body;
  upload.bodySize = body.size();
  // From here on the fixed offsets below are within the body. A body of exactly 24 bytes passes,
  // with an empty payload.
  if (body.size() < kHeaderSize) {
    upload.error = "header too short";
    return upload;
  }
  upload.magic = body.substr(0, 4);
  upload.version = body.substr(4, 4);
  upload.keyIdField = body.substr(8, kKeyIdSize);
  upload.lengthField = body.substr(16, 8);
  const std::string_view payload = body.substr(kHeaderSize);
  upload.payloadSize = payload.size();
  if (upload.magic != "QXID" || upload.version != "   1") {
    upload.error = "bad magic or version";
    return upload;
  }
  size_t announced = 0;
  const auto [end, ec] = std::from_chars(
      upload.lengthField.data(), upload.lengthField.data() + upload.lengthField.size(), announced);
  // All eight characters must be digits: "00000032" reads as 32, while "32      " stops at the
  // first space, short of the field's end, and is refused.
  if (ec != std::errc() || end != upload.lengthField.data() + upload.lengthField.size() ||
      announced != payload.size()) {
    upload.error = "length field disagrees with the payload";
    return upload;
  }
  Session session;
  {
    std::lock_guard lock(mutex_);
    const Session* found = sessions_.find(keyIdLookup(upload.keyIdField));
    if (!found) {
      upload.error = "unknown key id";
      return upload;
    }
    // Copied so that the slow unpacking and deciphering run without the lock, while another
    // exchange may change the map.
    session = *found;
  }
  upload.keyType = session.keyType;
  GunzipFailure failure = GunzipFailure::NotGzip;
  // Unpacking comes before deciphering because the client enciphers first and compresses the
  // result.
  const std::optional<Data> sealed = gunzip(bytesOf(payload), kLargestRecordText, &failure);
  if (!sealed) {
    upload.error = failure == GunzipFailure::TooLarge
                       ? "payload " + describeGunzipFailure(failure, kLargestRecordText)
                       : "payload is not gzip";
    upload.tooLarge = failure == GunzipFailure::TooLarge;
    return upload;
  }
  // A wrong key of the right length isn't noticed here, since there is no padding to check; it
  // yields garbage text.
  const std::optional<Data> plain =
      runCipher(CryptOperation::Decrypt, cipherOfKeyType(session.keyType), session.keyB, *sealed);
  if (!plain) {
    upload.error = "payload does not decipher";
    return upload;
  }
  upload.plaintext = *plain;
  // On success decodeLines leaves error empty, which marks the upload as decoded. On failure the
  // plaintext is kept and lines stays empty.
  auto lines = decodeLines(
      std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()), &upload.error);
  if (lines) upload.lines = std::move(*lines);
  return upload;
}

std::string StatisticsPeer::describeUpload(const StatisticsUpload& upload) {
  if (!upload.error.empty()) return "undecoded: " + upload.error;
  // An upload holds many records of few kinds: each action name once, with its count, in the
  // order the names first come, and only the first few names.
  constexpr size_t kNamesShown = 5;
  std::vector<std::pair<std::string, size_t>> names;
  for (const Value::Dictionary& line : upload.lines) {
    const auto found = line.find("actionname");
    // Records with no action name and records whose name isn't a string are counted together as
    // "?".
    const std::string name = found == line.end() ? "?" : found->second.asString().value_or("?");
    // A linear search over a vector keeps the names in the order they first came, which a map
    // would lose.
    const auto known = std::ranges::find(names, name, &std::pair<std::string, size_t>::first);
    if (known == names.end()) {
      names.emplace_back(name, 1);
    } else {
      ++known->second;
    }
  }
  std::string text =
      fmt::format("{} record{}", upload.lines.size(), upload.lines.size() == 1 ? "" : "s");
  for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    text += i == 0 ? ": " : ", ";
    text += shownField(names[i].first);
    if (names[i].second > 1) text += fmt::format(" x{}", names[i].second);
  }
  // With seven different names, five are listed and " and 2 other names" follows.
  if (names.size() > kNamesShown) {
    text += fmt::format(" and {} other name{}", names.size() - kNamesShown,
                        names.size() - kNamesShown == 1 ? "" : "s");
  }
  return text;
}

// Splits before it decodes, so an escaped "&" or "=" stays inside its value. A final "\r\n" adds
// an empty last line: "a=1\r\n" gives two dictionaries, the second empty.
std::optional<std::vector<Value::Dictionary>> StatisticsPeer::decodeLines(std::string_view text,
                                                                          std::string* error) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  std::vector<Value::Dictionary> lines;
  // Without this, split would return one empty part and an empty text would count as one record.
  if (text.empty()) return lines;
  for (const std::string_view line : split(text, "\r\n")) {
    Value::Dictionary pairs;
    for (const std::string_view pair : split(line, "&")) {
      if (pair.empty()) continue;
      const size_t eq = pair.find('=');
      // Without "=", eq is npos, so the whole pair becomes the key and the value is empty. In
      // "a=b=c" the value is "b=c".
      const auto key = percentDecode(pair.substr(0, eq));
      const auto value =
          percentDecode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
      if (!key || !value) {
        if (error) *error = "undecodable pair \"" + shownField(pair) + "\"";
        // One bad escape discards the lines already decoded too.
        return std::nullopt;
      }
      // A key repeated within a line keeps its last value.
      pairs[*key] = *value;
    }
    lines.push_back(std::move(pairs));
  }
  return lines;
}

}  // namespace platform
