// A stand-in for the session-analytics collection service on 127.0.0.1. It takes upload bodies
// posted to "/wsa.do", reads each one field by field (big-endian numbers, strings as a 16-bit
// length and UTF-8 bytes, dates as milliseconds since 1970), checks the CRC-32 trailer, and keeps
// the header, the session records and their events and errors for tests to read. The reader is
// strict: a string that is not UTF-8 or longer than 255 UTF-16 units, a flag byte that is neither
// 0 nor 1, bytes left over or missing, or a wrong checksum refuse the body with 400. Faults make
// the service answer the way a broken one would, so a client's retries can be watched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/KeptRecords.h"

namespace platform {

// How the collector answers instead of 200.
enum class WendleCollectorFault {
  None,
  ServerError,  // reads and records the body, then answers 500
  NotFound,     // 404, the body not read
  Redirect,     // 302 back to the same address, again and again
  Timeout,      // answers 200 only after timeoutDelay(), past the client's patience
  HangUp,       // announces a body, then closes the connection without it
};

using WendleTextPairs = std::vector<std::pair<std::string, std::string>>;

// One event record of a session.
struct WendleCollectedEvent {
  uint16_t id = 0;
  std::string name;
  WendleTextPairs parameters;
  int64_t startOffsetMillis = 0;
  int64_t durationMillis = 0;
};

// One error record of a session (a crash record is one of type 3).
struct WendleCollectedError {
  uint16_t id = 0;
  int64_t timeMillis = 0;
  std::string errorId;
  std::string message;
  std::string cause;
  uint8_t type = 0;
  std::optional<Data> report;  // present when the report flag was 1
};

// One session record.
struct WendleCollectedSession {
  uint16_t serializationVersion = 0;
  std::string appVersion;
  int64_t startMillis = 0;
  int64_t lengthMillis = 0;  // -1: the session has no end
  int64_t pausedMillis = 0;
  std::string locale;
  std::string timeZone;
  uint8_t networkStatus = 0;
  std::string userId;
  bool locationPresent = false;
  double latitude = 0;
  double longitude = 0;
  float accuracy = 0;
  int32_t pageViews = 0;
  uint8_t deviceFlag = 0;
  uint8_t appFlag = 0;
  int8_t gender = -1;
  std::optional<int64_t> birthDateMillis;
  std::vector<std::pair<std::string, int32_t>> eventCounts;
  std::vector<WendleCollectedEvent> events;
  bool eventLogComplete = false;
  int32_t totalErrorCount = 0;
  std::vector<WendleCollectedError> errors;
  uint16_t reserved1 = 0;
  uint16_t reserved2 = 0;
};

// One identifier entry of the header: type 7 advertising, 6 vendor (a second 6 is the keychain
// copy), 4 the MAC-based digest.
struct WendleCollectedIdentifier {
  uint16_t type = 0;
  std::string text;  // types 6 and 7
  Data digest;       // type 4
};

// One upload body, read as far as it went. `error` says where reading stopped and is empty for
// a body read to its last byte whose checksum holds.
struct WendleCollectedBody {
  uint16_t protocolVersion = 0;
  uint16_t adRequestVersion = 0;
  int64_t reserved1 = 0;
  uint16_t reserved2 = 0;
  uint16_t platform = 0;
  uint16_t agentVersion = 0;
  int64_t sendMillis = 0;
  std::string apiKey;
  std::string appVersion;
  std::vector<WendleCollectedIdentifier> identifiers;
  uint8_t reserved3 = 0;
  bool previousReportSuccessful = false;
  int64_t initialMillis = 0;
  int64_t sessionMillis = 0;
  WendleTextPairs properties;
  uint16_t reserved4 = 0;
  std::optional<std::string> pushToken;
  std::vector<std::pair<std::string, std::vector<std::string>>> launchOptions;
  std::vector<WendleCollectedSession> sessions;
  int32_t checksum = 0;          // the trailer as sent
  int32_t computedChecksum = 0;  // the CRC-32 of the bytes before it
  size_t size = 0;
  std::string error;

  bool ok() const { return error.empty(); }
};

// Reads an upload body. Never throws; see WendleCollectedBody::error.
WendleCollectedBody parseWendleUploadBody(std::span<const uint8_t> bytes);

// A readable account of a body, one field or record per line, dates in UTC.
std::string describeWendleUploadBody(const WendleCollectedBody& body);

// Reads one session record on its own, as the SDK keeps them in its saved list. nullopt with
// where reading stopped in *error when it does not read as one to its last byte.
std::optional<WendleCollectedSession> parseWendleSessionRecord(std::span<const uint8_t> bytes,
                                                               std::string* error = nullptr);
// A readable account of a session record, numbered `number`, indented as in a body's account.
std::string describeWendleSessionRecord(size_t number, const WendleCollectedSession& session);

// One POST to "/wsa.do" as the collector took it.
struct WendleCollectedUpload {
  std::string contentType;
  WendleCollectedBody body;
  int answeredStatus = 0;  // 0 for a hang-up
};

class WendleCollectorPeer {
 public:
  static constexpr std::string_view kPath = "/wsa.do";

  // Starts serving. When no port could be bound, isRunning() is false.
  WendleCollectorPeer();
  ~WendleCollectorPeer();
  WendleCollectorPeer(const WendleCollectorPeer&) = delete;
  WendleCollectorPeer& operator=(const WendleCollectorPeer&) = delete;

  bool isRunning() const { return server_.isRunning(); }
  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string baseUrl() const { return server_.baseUrl(); }
  std::string uploadUrl() const { return server_.url(kPath); }
  // Points the "wendle" role at the collector in `roles` until its override is cleared.
  void pointRoles(HostRoles& roles) const;
  // Adds the "wendle" role at baseUrl() to the host table at `path`, the property list
  // TIDORA_HOSTS names, keeping the roles of other peers there (HostsTable.h). False with a
  // reason in *error when it cannot be written.
  bool writeHostsPlist(const std::filesystem::path& path, std::string* error = nullptr) const;

  // How later uploads are answered, until set back to None. Any thread.
  void setFault(WendleCollectorFault fault);
  // How long a Timeout fault holds its answer back; 30 s (past the client's 20 s) unless set.
  void setTimeoutDelay(double seconds);
  // Called on a server thread with every upload as it was taken, before the answer goes out
  // (hand runs print from here). Any thread.
  void setObserver(std::function<void(const WendleCollectedUpload&)> observer);

  // Every POST to kPath received so far, in order of arrival. Any thread.
  std::vector<WendleCollectedUpload> uploads() const;
  size_t uploadCount() const;
  // The session records of the bodies answered with a 2xx, in order of arrival.
  std::vector<WendleCollectedSession> acceptedSessions() const;
  void clearRecords();

 private:
  FakeResponse answer(const FakeRequest& request);

  mutable std::mutex mutex_;
  WendleCollectorFault fault_ = WendleCollectorFault::None;
  double timeoutDelay_ = 30.0;
  std::function<void(const WendleCollectedUpload&)> observer_;
  KeptRecords<WendleCollectedUpload> uploads_;
  // Last, so it is destroyed first: its threads answer from the members above until it stops.
  FakeServer server_;
};

}  // namespace platform
