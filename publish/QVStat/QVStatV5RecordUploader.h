// Sends a batch of statistics records to the statistics host in one exchange of two blocking
// HTTP requests. A key exchange ("/start/") hands the host a fresh session string and receives,
// enciphered with it, the cipher key, key type and key id of this upload; the upload ("/data/")
// then carries the records as text lines, zero-padded, enciphered with that key and gzipped,
// behind a 24-byte header, with the common infos in the query. No key lives in the program: the
// session string is drawn per upload and the key comes from the host per upload.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "publish/QVStat/QVStatV5Record.h"

namespace tidora {

class QVStatV5RecordUploader {
 public:
  using Records = std::vector<std::shared_ptr<QVStatV5Record>>;
  using LogSink = std::function<void(const std::string& line)>;

  // The size of the upload header: magic, version, key id and payload length.
  static constexpr size_t kHeaderSize = 24;

  // Talks to the base URL of the host role "statistics" (platform::HostRoles::shared()), read
  // at each upload.
  QVStatV5RecordUploader() = default;
  // Talks to `baseUrl` ("http://host:port" or "https://host", a trailing "/" is allowed).
  explicit QVStatV5RecordUploader(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}
  QVStatV5RecordUploader(const QVStatV5RecordUploader&) = delete;
  QVStatV5RecordUploader& operator=(const QVStatV5RecordUploader&) = delete;

  // nullopt goes back to the "statistics" host role.
  void setBaseUrl(std::optional<std::string> baseUrl) { baseUrl_ = std::move(baseUrl); }
  // Where error lines go; the debug log (platform::debugLog) unless set. Called on the uploading
  // thread.
  void setLogSink(LogSink sink) { logSink_ = std::move(sink); }

  // Cuts short the request in flight, which then fails, and fails every later upload at once
  // without a request: for an uploader whose engine is being let go or whose process ends.
  // There is no way back. Any thread.
  void cancel() { cancelled_->store(true); }
  bool isCancelled() const { return cancelled_->load(); }

  // Uploads `records` with the 12 common infos of the engine. True when the host took them, and
  // at once without any request for an empty batch; false on any failure (no host, no network,
  // a timeout, a non-2xx status, a reply that does not decode, a key or key type that cannot
  // be used, a cipher or compression failure, a cancel). The records are only read: on false
  // they stay the caller's to send again later. Nothing is retried. Blocks the calling thread
  // for up to two requests of 60 s each; call it from a worker thread. Holds no lock and keeps
  // no state between uploads, so an uploader may be used from one thread at a time.
  bool uploadRecords(const Records& records, const platform::Value::Dictionary& commonInfos);

  // The steps of an upload, public so tests and the framing benchmark can reach them.

  // The cipher types offered to the host, in decimal joined by ",": "1,2".
  static std::string _enabledEncryptTypes();

  // The key exchange: true with the key id, key text (keyB) and key type stored through the
  // pointers that are not null; false, storing nothing, on any failure.
  bool _encryptKeyForEnvironment(const platform::Value::Dictionary& commonInfos,
                                 std::string* outKeyId, std::string* outKeyB,
                                 std::string* outKeyType);

  // The key of one upload, as the key exchange hands it over.
  struct UploadKey {
    std::string keyId;    // the upload header's key id
    std::string keyB;     // the key text the records are enciphered with
    std::string keyType;  // "100001" DES, "100002" AES-128
  };

  // The key in the body of a key-exchange reply to `session`: Base64 of the host's cipher
  // character ('1' DES, '2' AES-128), the length of the rest in three digits, and the key text
  // "keyB|keyType|keyId" enciphered with the session (_decryptBody) and zero-filled to whole
  // blocks. nullopt when the body is not Base64, the character or length is wrong, the text does
  // not decipher or has not exactly three fields. Pure; any thread.
  static std::optional<UploadKey> _keyFromReply(std::span<const uint8_t> reply,
                                                std::string_view session);

  // The key text of a key-exchange reply, deciphered with the session string: DES in ECB mode
  // keyed with the session (type 1), or AES-128 in CBC mode keyed and started with the session
  // followed by "00000000" (type 2). nullopt when the type is neither, the session is too short
  // for the cipher, the ciphertext is not whole blocks or the text is not UTF-8.
  static std::optional<std::string> _decryptBody(std::span<const uint8_t> body, int type,
                                                 std::string_view session);

  // The data upload under a key from the exchange. True on a 2xx answer; false when the payload
  // cannot be made, the key id is empty, or the request fails.
  bool _uploadRecords(const Records& records, const platform::Value::Dictionary& commonInfos,
                      const std::string& keyId, const std::string& keyB,
                      const std::string& keyType);

  // The payload: the records' lines joined by "\r\n" (null records skipped), zero-padded to the
  // cipher's block, enciphered under `keyType` ("100001" DES, "100002" AES-128) with `keyB`, and
  // gzipped when `compress` is set. nullopt for an unknown key type, a key text shorter than
  // the cipher's key, an empty text, or a cipher or compression failure.
  static std::optional<platform::Data> _dataForRecords(const Records& records,
                                                       std::string_view keyType,
                                                       std::string_view keyB, bool compress);

  // `padded` (whole blocks) enciphered: type 2 AES-128 CBC with the first 16 bytes of `key` as
  // key and vector, type 1 DES ECB with its first 8 bytes. nullopt for another type, a key
  // shorter than that, or input that is not whole blocks. Never throws.
  static std::optional<platform::Data> _encryptBody(std::span<const uint8_t> padded, int type,
                                                    std::string_view key);

  // The 24-byte upload header: "QXID", "   1", the key id's first 8 bytes (a shorter id is
  // followed by spaces), the payload length as "%08d". nullopt for an empty key id or a length
  // that needs more than 8 digits.
  static std::optional<std::string> _headerFor(std::string_view keyId, size_t payloadLength);

  // One blocking request of `method` ("GET" when empty) to `url` with the Content-Type
  // application/octet-stream and a 60 s timeout; `body` is sent only with "POST". The reply body
  // (possibly empty) on a 2xx status; otherwise nullopt, logging
  // "_dataByQueryUrl: response error: <body>" when the reply has a body.
  std::optional<platform::Data> _dataByQueryUrl(const std::string& url,
                                                std::optional<std::span<const uint8_t>> body,
                                                std::string_view method);
  // The same with UTF-8 text for body and reply.
  std::optional<std::string> _stringByQueryUrl(const std::string& url,
                                               std::optional<std::string_view> body,
                                               std::string_view method);

 private:
  std::optional<std::string> baseUrl() const;
  void log(const std::string& line) const;

  std::optional<std::string> baseUrl_;
  LogSink logSink_;
  // Shared with each request, which reads it while it runs.
  const std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tidora
