// A stand-in for the hit-analytics collection service on 127.0.0.1. It takes hits posted to
// "/harvest", one form-encoded body each, and checks every one the way the service reads them:
// the form's encoding (only unreserved bytes, "+" and well-formed escapes of UTF-8 text), the
// content type and the SDK's User-Agent, the fields every hit and each hit type must carry, no
// parameter sent with the value the service assumes in its absence, a sane hit time "ht" and
// queue time "qt", and the cache buster "z" last. A hit that fails a check is recorded with its
// problems and refused with 400, so a client's encoding faults show up as refusals. Faults make
// the service answer the way a broken one would, so a client's retries can be watched.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/KeptRecords.h"
#include "tools/peers/HostsTable.h"

namespace platform {

// How the collector answers instead of 200.
enum class MarquoCollectorFault {
  None,
  NoContent,       // 204: a success without a body
  BadRequest,      // 400, the hit recorded
  ServerError,     // 500, the hit recorded
  Unavailable,     // 503
  RequestTimeout,  // 408
  Timeout,         // answers 200 only after timeoutDelay(), past the client's patience
  HangUp,          // announces a body, then closes the connection without it
};

using MarquoParameters = std::vector<std::pair<std::string, std::string>>;

// One hit as the collector took it.
struct MarquoCollectedHit {
  std::string body;             // as posted
  MarquoParameters parameters;  // decoded, in the body's order
  std::string contentType;
  std::string userAgent;
  // What the checks found wrong, one sentence each; empty for a hit the service accepts.
  std::vector<std::string> problems;
  int answeredStatus = 0;  // 0 for a hang-up

  // The value of a parameter; nullopt when the hit has none.
  std::optional<std::string> value(std::string_view name) const;
  // The parameters without the ones that change from send to send ("ht", "qt", "z").
  MarquoParameters stableParameters() const;
};

// Reads and checks one hit's body as posted with `contentType` and `userAgent`; `nowMillis` is
// the collector's time, which "ht" may not pass by more than a day.
MarquoCollectedHit checkMarquoHit(std::string_view body, std::string_view contentType,
                                  std::string_view userAgent, long long nowMillis);

// A readable account of a hit: its answer, its parameters one to a line, then its problems.
std::string describeMarquoHit(const MarquoCollectedHit& hit);

class MarquoCollectorPeer {
 public:
  static constexpr std::string_view kPath = "/harvest";
  // A path that redirects to kPath, as a moved service would.
  static constexpr std::string_view kMovedPath = "/harvest-moved";

  // Starts serving. When no port could be bound, isRunning() is false.
  MarquoCollectorPeer();
  ~MarquoCollectorPeer();
  MarquoCollectorPeer(const MarquoCollectorPeer&) = delete;
  MarquoCollectorPeer& operator=(const MarquoCollectorPeer&) = delete;

  bool isRunning() const { return server_.isRunning(); }
  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string baseUrl() const { return server_.baseUrl(); }
  std::string harvestUrl() const { return server_.url(kPath); }
  std::string movedUrl() const { return server_.url(kMovedPath); }
  // An address on 127.0.0.1 where nothing listens: the collector as a client finds it when the
  // service is down, its connections refused.
  std::string refusingUrl() const;
  // Points the "marquo" role at the collector in `roles` until its override is cleared.
  void pointRoles(HostRoles& roles) const;
  // Adds the "marquo" role at baseUrl() (and the others given) to the host table at `path`, the
  // property list TIDORA_HOSTS names, keeping the roles of other peers there (HostsTable.h,
  // which *found follows). False with a reason in *error when it cannot be written.
  bool writeHostsPlist(const std::filesystem::path& path, std::string* error = nullptr,
                       const HostEntries& others = {}, HostsTableFound* found = nullptr) const;

  // How the next `count` hits are answered (negative: every later hit), then 200 again. Any
  // thread.
  void setFault(MarquoCollectorFault fault, int count = -1);
  // How long a Timeout fault holds its answer back; 30 s unless set.
  void setTimeoutDelay(double seconds);
  // Called on a server thread with every hit as it was taken, before the answer goes out (hand
  // runs print from here). Any thread.
  void setObserver(std::function<void(const MarquoCollectedHit&)> observer);

  // Every hit posted so far, in order of arrival. Any thread.
  std::vector<MarquoCollectedHit> hits() const;
  size_t hitCount() const;
  // The hits answered with a 2xx, in order of arrival.
  std::vector<MarquoCollectedHit> acceptedHits() const;
  void clearRecords();

 private:
  FakeResponse answer(const FakeRequest& request);

  mutable std::mutex mutex_;
  MarquoCollectorFault fault_ = MarquoCollectorFault::None;
  int faultCount_ = -1;
  double timeoutDelay_ = 30.0;
  int refusingPort_ = 0;
  std::function<void(const MarquoCollectedHit&)> observer_;
  KeptRecords<MarquoCollectedHit> hits_;
  // Last, so it is destroyed first: its threads answer from the members above until it stops.
  FakeServer server_;
};

}  // namespace platform
