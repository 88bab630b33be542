// A stand-in for the statistics host on 127.0.0.1. It runs the host's side of an upload: the
// key exchange at "/start/" (a per-upload key, its key type and key id, enciphered with the
// client's session string in DES or AES-128) and the upload at "/data/" (a 24-byte header and a
// gzip-compressed, enciphered record text). It remembers each exchange's key, decodes every
// upload back into the common infos, the header fields and the record lines, and keeps all of
// it for tests to read. Faults make it answer the way a broken host would.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/KeptRecords.h"

namespace platform {

// How the peer misbehaves instead of answering normally.
enum class StatisticsPeerFault {
  None,
  StartServerError,   // "/start/" answers 500 with a body
  DataServerError,    // "/data/" decodes and records the upload, then answers 500 with a body
  BadBase64,          // the key-exchange reply is not Base64
  ShortReply,         // the reply decodes to 3 bytes
  WrongLengthField,   // the three length digits are one more than the enciphered key text
  UnknownCipherChar,  // byte 0 of the reply is "3"
  UnknownKeyType,     // the key text names the key type "100003"
  TwoFieldKeyText,    // the key text is "keyB|keyType"
  FourFieldKeyText,   // the key text is "keyB|keyType|keyId|extra"
};

// One key exchange as the peer ran it.
struct StatisticsKeyExchange {
  FakeRequest::Params query;  // the decoded query of "/start/", in order
  std::string session;        // the session string read back from its hex form
  std::vector<int> offered;   // the cipher types of the "type" parameter
  int cipher = 0;             // the cipher chosen for the reply and the key (0: none fitted)
  std::string keyB;
  std::string keyType;
  std::string keyId;
};

// One upload to "/data/" as the peer decoded it. Fields are filled as far as decoding got;
// `error` says where it stopped and is empty for an upload decoded to its last line.
struct StatisticsUpload {
  std::string rawQuery;            // the query as sent, without "?"
  FakeRequest::Params queryPairs;  // the decoded "key=value" pairs, in order
  Value::Dictionary commonInfos;   // the same pairs by key, values as strings
  std::string contentType;         // the request's Content-Type header
  size_t bodySize = 0;
  std::string magic;                     // header bytes 0-3
  std::string version;                   // header bytes 4-7
  std::string keyIdField;                // header bytes 8-15, as sent
  std::string lengthField;               // header bytes 16-23, as sent
  size_t payloadSize = 0;                // the bytes after the header
  std::string keyType;                   // of the exchange the key id named
  Data plaintext;                        // the deciphered record text, zero padding included
  std::vector<Value::Dictionary> lines;  // each record line's pairs, decoded, values as strings
  std::string error;
  bool tooLarge = false;  // the payload unpacks past StatisticsPeer::kLargestRecordText
};

class StatisticsPeer {
 public:
  static constexpr std::string_view kStartPath = "/start/";
  static constexpr std::string_view kDataPath = "/data/";
  // The most record text an upload unpacks to: what any peer takes of a body after unpacking.
  // An upload past it is answered 413 and its record keeps no text.
  static constexpr size_t kLargestRecordText = FakeServer::kLargestBody;

  // Starts serving. When no port could be bound, isRunning() is false.
  StatisticsPeer();
  ~StatisticsPeer();
  StatisticsPeer(const StatisticsPeer&) = delete;
  StatisticsPeer& operator=(const StatisticsPeer&) = delete;

  bool isRunning() const { return server_.isRunning(); }
  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string baseUrl() const { return server_.baseUrl(); }
  // Points the "statistics" role at the peer in `roles` until its override is cleared.
  void pointRoles(HostRoles& roles) const;

  // The cipher types the peer likes, best first; it picks the first one the client offers.
  // {2, 1} (AES-128 before DES) unless set. When none fits, "/start/" answers 400. Any thread.
  void setCipherPreference(std::vector<int> preference);
  // A fixed key text (keyB) and key id for later exchanges instead of fresh random ones (a
  // 16-character key text, an 8-character id). nullopt goes back to random. Any thread.
  void setKeyText(std::optional<std::string> keyB);
  void setKeyId(std::optional<std::string> keyId);
  void setFault(StatisticsPeerFault fault);

  // Called with every request and the answer it got, unrouted ones too (see FakeServer).
  void setAnswerObserver(FakeServer::AnswerObserver observer) {
    server_.setAnswerObserver(std::move(observer));
  }
  // An upload to kDataPath decoded with the keys of the exchanges so far, as the peer decodes
  // what it takes. Any thread.
  StatisticsUpload decodeUpload(const FakeRequest& request) const;
  // One line for an upload: its record count and the records' action names with their counts,
  // or where its decoding stopped.
  static std::string describeUpload(const StatisticsUpload& upload);

  // What was received, in order of arrival. Any thread.
  std::vector<StatisticsKeyExchange> keyExchanges() const;
  std::vector<StatisticsUpload> uploads() const;
  std::vector<FakeRequest> requests() const { return server_.requests(); }
  size_t requestCount() const { return server_.requestCount(); }
  // Forgets the requests, exchanges and uploads received so far; the keys stay valid.
  void clearRecords();

  // The record text of a decoded upload split into lines and pairs: lines at "\r\n", pairs at
  // "&", key and value at the first "=", each percent-decoded. Trailing zero bytes (the cipher
  // padding) are dropped first. nullopt with a reason in *error on an undecodable escape.
  static std::optional<std::vector<Value::Dictionary>> decodeLines(std::string_view text,
                                                                   std::string* error = nullptr);

 private:
  struct Session {
    int cipher = 0;
    std::string keyB;
    std::string keyType;
  };

  FakeResponse answerStart(const FakeRequest& request);
  FakeResponse answerData(const FakeRequest& request);

  mutable std::mutex mutex_;
  std::vector<int> preference_ = {2, 1};
  std::optional<std::string> fixedKeyB_;
  std::optional<std::string> fixedKeyId_;
  StatisticsPeerFault fault_ = StatisticsPeerFault::None;
  KeptMap<std::string, Session> sessions_;  // key id -> the key it names
  KeptRecords<StatisticsKeyExchange> exchanges_;
  KeptRecords<StatisticsUpload> uploads_;
  size_t nextKeyId_ = 1;
  // Last, so it is destroyed first: its threads answer from the members above until it stops.
  FakeServer server_;
};

}  // namespace platform
