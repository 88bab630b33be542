/*
 * Sends a batch of statistics records to the host in two HTTP requests. A GET to /start/ carries a
 * fresh random session and the cipher types on offer, and its reply, decrypted with that session,
 * yields a key id, a key and a key type. The records are then joined as text, zero-padded,
 * encrypted with that key, gzipped and POSTed to /data/ behind a fixed-width header naming the key
 * id. Failures travel back as empty optionals until uploadRecords turns them into false; nothing
 * here retries or changes the records.
 */
#include "publish/QVStat/QVStatV5RecordUploader.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cstdio>

#include "platform/foundation/DataCodec.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/net/HostRoles.h"
#include "platform/net/HttpClient.h"
#include "publish/QVStat/NSData+QVEncrypt.h"
#include "publish/QVStat/NSDictionary+QVStatV5.h"
#include "publish/QVStat/NSString+QVStat.h"
#include "publish/QVStat/NSString+QVStatV5.h"
#include "publish/QVStat/QVEncrypt.h"
#include "publish/QVStat/QVStatEncryptType.h"
#include "publish/ZNCommon/ZNGzipUtility.h"

namespace tidora {

namespace {

// Both ciphers depend on this length: the session alone is the 8-byte DES key, and with the eight
// zeros sessionAesKey appends it makes the 16 bytes of an AES-128 key.
constexpr size_t kSessionLength = 8;
constexpr size_t kKeyIdSize = 8;
constexpr double kTimeoutSeconds = 60.0;

// The cipher types offered to the host, in the order offered.
struct OfferedType {
  int type;
  bool enabled;
};
constexpr OfferedType kOfferedTypes[] = {{QVEncrypt::kTypeDES, true},
                                         {QVEncrypt::kTypeAES128, true}};

// The span only borrows the text, so the text must outlive every use of it.
std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A common info as it goes into the key-exchange query; "" when the engine did not give it.
std::string infoText(const platform::Value::Dictionary& infos, std::string_view key) {
  const auto found = infos.find(key);
  return found == infos.end() ? std::string() : platform::description(found->second);
}

// Callers append "/start/" or "/data/" themselves, so a base kept with its slash would give a
// double one.
std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// The AES key and vector of the key exchange: the session followed by its number 0 written
// "%8d" with every space turned into "0", i.e. the session and "00000000".
std::string sessionAesKey(std::string_view session) {
  // "%8d" pads 0 to seven spaces and a "0". The replacement below runs over the whole string, so a
  // space inside the session would become "0" as well.
  std::string key = fmt::sprintf("%s%8d", std::string(session), 0);
  std::ranges::replace(key, ' ', '0');
  return key;
}

// Empty fields are kept: "a||b" gives "a", "", "b", and an empty text gives one empty part, so the
// count is always the number of bars plus one. The parts are views into the caller's text.
std::vector<std::string_view> splitAtBars(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t bar = text.find('|');
    parts.push_back(text.substr(0, bar));
    if (bar == std::string_view::npos) return parts;
    text.remove_prefix(bar + 1);
  }
}

}  // namespace

// A base URL set on the uploader wins over the one from HostRoles, even when it is empty; an empty
// one then means no upload rather than a fall back.
std::optional<std::string> QVStatV5RecordUploader::baseUrl() const {
  std::optional<std::string> url =
      baseUrl_ ? baseUrl_ : platform::HostRoles::shared().baseUrl(platform::HostRoles::kStatistics);
  if (!url || url->empty()) return std::nullopt;
  return withoutTrailingSlash(std::move(*url));
}

void QVStatV5RecordUploader::log(const std::string& line) const {
  if (logSink_) {
    logSink_(line);
  } else {
    platform::debugLog(line);
  }
}

// True tells the caller that the host answered the POST with success, or that there was nothing to
// send. The key is fetched anew for each call, and a failed exchange ends the upload before any
// record is serialized.
bool QVStatV5RecordUploader::uploadRecords(const Records& records,
                                           const platform::Value::Dictionary& commonInfos) {
  if (records.empty()) return true;
  if (isCancelled()) return false;
  std::string keyId;
  std::string keyB;
  std::string keyType;
  if (!_encryptKeyForEnvironment(commonInfos, &keyId, &keyB, &keyType)) return false;
  return _uploadRecords(records, commonInfos, keyId, keyB, keyType);
}

// Gives the comma-separated list for the query's type parameter, skipping disabled entries without
// leaving a stray comma.
std::string QVStatV5RecordUploader::_enabledEncryptTypes() {
  std::string types;
  for (const OfferedType& offered : kOfferedTypes) {
    if (!offered.enabled) continue;
    if (!types.empty()) types += ",";
    types += std::to_string(offered.type);
  }
  return types;
}

bool QVStatV5RecordUploader::_encryptKeyForEnvironment(
    const platform::Value::Dictionary& commonInfos, std::string* outKeyId, std::string* outKeyB,
    std::string* outKeyType) {
  const std::optional<std::string> base = baseUrl();
  if (!base) return false;
  // The same session must reach _keyFromReply below, since the reply can be decrypted only with
  // it.
  const std::string session = qvStat_randomStringOfLength(kSessionLength);
  const std::string url = fmt::format(
      "{}/start/?s={}&ver={}&pid={}&uuid={}&mac={}&imei={}&type={}&uver={}&gver={}", *base,
      qvStat_urlEncode(qvStat_toHex(session)),
      qvStat_urlEncode(infoText(commonInfos, "appVersion")), infoText(commonInfos, "channel"),
      qvStat_urlEncode(infoText(commonInfos, "did")),
      qvStat_urlEncode(infoText(commonInfos, "mac")),
      qvStat_urlEncode(infoText(commonInfos, "deviceId")), _enabledEncryptTypes(), "1", "1");

  const std::optional<platform::Data> reply = _dataByQueryUrl(url, std::nullopt, "GET");
  if (!reply) return false;
  std::optional<UploadKey> key = _keyFromReply(*reply, session);
  if (!key) return false;
  // The outputs are written only once the whole reply has been accepted, so a failed exchange
  // leaves the caller's strings as they were. A null pointer skips that output.
  if (outKeyB) *outKeyB = std::move(key->keyB);
  if (outKeyType) *outKeyType = std::move(key->keyType);
  if (outKeyId) *outKeyId = std::move(key->keyId);
  return true;
}

// Once base64 is undone, the reply is one type character, three digits giving the length of the
// rest, then the encrypted key text. With 28 decoded bytes the digits must read "024". The
// decrypted text must split into exactly three fields: key, key type, key id.
std::optional<QVStatV5RecordUploader::UploadKey> QVStatV5RecordUploader::_keyFromReply(
    std::span<const uint8_t> reply, std::string_view session) {
  const std::optional<platform::Data> decoded = platform::base64Decode(
      std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()));
  if (!decoded || decoded->size() < 4) return std::nullopt;
  const int type = QVStatEncryptTypeForChar(static_cast<char>((*decoded)[0]));
  if (type == 0) return std::nullopt;
  // Three digits; anything that does not read as a number cannot equal the length.
  const std::string digits(decoded->begin() + 1, decoded->begin() + 4);
  const size_t rest = decoded->size() - 4;
  // The digit test has to come first: std::stoul throws on text that does not start with a number,
  // and would accept "12x" as 12.
  if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }) ||
      std::stoul(digits) != rest) {
    return std::nullopt;
  }
  std::optional<std::string> keyText =
      _decryptBody(std::span<const uint8_t>(*decoded).subspan(4), type, session);
  if (!keyText) return std::nullopt;
  // The host fills the key text up to whole blocks with zero bytes, as we do with the records;
  // the filling belongs to no field.
  while (!keyText->empty() && keyText->back() == '\0') keyText->pop_back();
  const std::vector<std::string_view> parts = splitAtBars(*keyText);
  if (parts.size() != 3) return std::nullopt;
  // The fields are copied because the parts point into keyText, which ends with this function.
  return UploadKey{.keyId = std::string(parts[2]),
                   .keyB = std::string(parts[0]),
                   .keyType = std::string(parts[1])};
}

std::optional<std::string> QVStatV5RecordUploader::_decryptBody(std::span<const uint8_t> body,
                                                                int type,
                                                                std::string_view session) {
  // DES takes the session itself as its key, while AES-128 needs the longer key derived from it.
  if (type == QVEncrypt::kTypeDES) {
    return qvEncrypt_stringByDecryptByStrKey(body, session, type, QVStatEncryptOptionForType(type));
  }
  if (type == QVEncrypt::kTypeAES128) {
    const std::string key = sessionAesKey(session);
    return QVEncrypt::encryptByStrIv(key, type, QVStatEncryptOptionForType(type))
        .stringByDecryptData(body, key);
  }
  return std::nullopt;
}

bool QVStatV5RecordUploader::_uploadRecords(const Records& records,
                                            const platform::Value::Dictionary& commonInfos,
                                            const std::string& keyId, const std::string& keyB,
                                            const std::string& keyType) {
  const std::optional<std::string> base = baseUrl();
  if (!base) return false;
  std::string url = *base + "/data/";
  if (!commonInfos.empty()) url += "?" + qvStat_v5Join(commonInfos);

  // The payload is built before the header because the header states its final length, after
  // padding, encryption and gzip.
  const std::optional<platform::Data> payload = _dataForRecords(records, keyType, keyB, true);
  if (!payload) return false;
  const std::optional<std::string> header = _headerFor(keyId, payload->size());
  if (!header) return false;
  platform::Data body(header->begin(), header->end());
  body.insert(body.end(), payload->begin(), payload->end());
  // Only the status decides: a successful reply with an empty body still holds a value and counts
  // as sent.
  return _dataByQueryUrl(url, std::span<const uint8_t>(body), "POST").has_value();
}

std::optional<platform::Data> QVStatV5RecordUploader::_dataForRecords(const Records& records,
                                                                      std::string_view keyType,
                                                                      std::string_view keyB,
                                                                      bool compress) {
  std::string text;
  bool first = true;
  for (const std::shared_ptr<QVStatV5Record>& record : records) {
    // Null records are skipped before the separator is added, so they leave no blank line. If
    // nothing but nulls came in, the text stays empty and the upload fails below.
    if (!record) continue;
    if (!first) text += "\r\n";
    text += record->description();
    first = false;
  }
  const int type = QVStatEncryptTypeForKeyType(keyType);
  if (type == 0 || text.empty()) return std::nullopt;
  const size_t block = QVEncrypt::blockSizeForType(type);
  platform::Data padded(text.begin(), text.end());
  // Fills the last block with zero bytes: 13 bytes with a block of 8 leave 5 over, so the size
  // becomes 13 + 8 - 5 = 16. A text that already ends on a block boundary gets no filling.
  if (const size_t over = padded.size() % block; over != 0) {
    padded.resize(padded.size() + block - over, 0);
  }
  std::optional<platform::Data> sealed = _encryptBody(padded, type, keyB);
  if (!sealed || !compress) return sealed;
  // Compression comes after encryption, so the receiver has to unzip first and decrypt second.
  return ZNGzipUtility::gzipData(*sealed);
}

std::optional<platform::Data> QVStatV5RecordUploader::_encryptBody(std::span<const uint8_t> padded,
                                                                   int type, std::string_view key) {
  if (type != QVEncrypt::kTypeDES && type != QVEncrypt::kTypeAES128) return std::nullopt;
  // The host's key text must hold a whole cipher key; a shorter one is refused rather than read
  // past its end.
  if (key.size() < QVEncrypt::blockSizeForType(type)) return std::nullopt;
  if (type == QVEncrypt::kTypeAES128) {
    return QVEncrypt::encryptByStrIv(key, type, QVStatEncryptOptionForType(type))
        .encryptData(padded, key);
  }
  return qvEncrypt_encryptByStrKey(padded, key, type, QVStatEncryptOptionForType(type));
}

std::optional<std::string> QVStatV5RecordUploader::_headerFor(std::string_view keyId,
                                                              size_t payloadLength) {
  // The field holds 8 bytes of the id: a longer id is cut, a shorter one is followed by spaces
  // (never by whatever lies past its end). An empty id names no key, so there is no upload.
  if (keyId.empty() || payloadLength > 99'999'999) return std::nullopt;
  // The result is always 24 bytes for an ASCII id: an 8-byte tag, the id field and eight digits.
  // Id "ab12" with 1234 payload bytes gives "QXID   1ab12    00001234". The limit above is the
  // largest number eight digits hold; one more would widen the field and shift the payload.
  return fmt::format("QXID   1{:<8}{:08d}", keyId.substr(0, kKeyIdSize), payloadLength);
}

std::optional<platform::Data> QVStatV5RecordUploader::_dataByQueryUrl(
    const std::string& url, std::optional<std::span<const uint8_t>> body, std::string_view method) {
  platform::HttpRequest request;
  request.method = method.empty() ? "GET" : std::string(method);
  request.url = url;
  request.headers.set("Content-Type", "application/octet-stream");
  request.timeoutSeconds = kTimeoutSeconds;
  // uploadRecords looks at the cancel state only once, before the key exchange, so a later cancel
  // can take effect only through this flag.
  request.cancelFlag = cancelled_;
  // A body is attached only to a POST; with another method it is silently left out.
  if (request.method == "POST" && body) request.body.assign(body->begin(), body->end());

  platform::HttpResponse response = platform::HttpClient::sendSync(request);
  if (response.succeeded()) return std::move(response.body);
  // A failure without a body returns nothing and logs nothing. The body may hold arbitrary bytes,
  // so it is repaired to valid UTF-8 before it goes into the log line.
  if (!response.body.empty()) {
    log("_dataByQueryUrl: response error: " + platform::repairUtf8(response.bodyString()));
  }
  return std::nullopt;
}

// Text version of _dataByQueryUrl: the reply bytes are copied unchanged, with no check of their
// encoding.
std::optional<std::string> QVStatV5RecordUploader::_stringByQueryUrl(
    const std::string& url, std::optional<std::string_view> body, std::string_view method) {
  std::optional<std::span<const uint8_t>> bytes;
  if (body) bytes = bytesOf(*body);
  const std::optional<platform::Data> reply = _dataByQueryUrl(url, bytes, method);
  if (!reply) return std::nullopt;
  return std::string(reply->begin(), reply->end());
}

}  // namespace tidora
