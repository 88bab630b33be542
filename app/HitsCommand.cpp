// `tidora hits`: the hits waiting in the hit-analytics store, oldest first, each with its age,
// the URL it goes to and the form body its request would post now. Looking creates no store: a
// home without one has no hits waiting.
#include <fmt/core.h>

#include <cmath>
#include <string>
#include <system_error>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/OnlyReadingRun.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/SystemLog.h"
#include "sdk/analytics/MAIDataStore.h"
#include "sdk/analytics/MAIRequestBuilder.h"

namespace tidora::app {
namespace {

class QuietSystemLog {
 public:
  QuietSystemLog() : previous_(platform::SystemLog::setSink([](std::string_view) {})) {}
  ~QuietSystemLog() { platform::SystemLog::setSink(std::move(previous_)); }
  QuietSystemLog(const QuietSystemLog&) = delete;
  QuietSystemLog& operator=(const QuietSystemLog&) = delete;

 private:
  platform::SystemLog::Sink previous_;
};

}  // namespace

// "45 s", "12 min", "3 h 5 min", "2 d 4 h": how long a hit has waited, as a person reads it.
std::string hitAgeText(double seconds) {
  if (!(seconds >= 0)) return "from the future";
  const auto s = static_cast<int64_t>(seconds);
  if (s < 60) return fmt::format("{} s", s);
  if (s < 3600) return fmt::format("{} min", s / 60);
  if (s < 86400) {
    return s % 3600 >= 60 ? fmt::format("{} h {} min", s / 3600, s % 3600 / 60)
                          : fmt::format("{} h", s / 3600);
  }
  return s % 86400 >= 3600 ? fmt::format("{} d {} h", s / 86400, s % 86400 / 3600)
                           : fmt::format("{} d", s / 86400);
}

int runHits() {
  const OnlyReadingRun reading;
  // The store's path, without making its folder.
  const std::filesystem::path path =
      platform::Sandbox::pathOf(platform::Sandbox::Folder::kLibrary) / MAIDataStore::kFileName;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    platform::print("No hits are waiting.\n");
    return reading.status(kExitDone);
  }
  // The SDK's own log lines would repeat what the listing and the one-line failure say.
  const QuietSystemLog quiet;
  MAIError error;
  // Read as it lies: listing neither changes the store nor needs to be able to.
  auto store = MAIDataStore::createForReading(path, &error);
  std::optional<std::vector<MAIHit>> hits;
  if (store->isOpen()) hits = store->fetchHitsWithLimit(0, &error);
  if (!hits) {
    platform::print(stderr, "tidora: the hit store {} cannot be read: {}\n", path.string(),
                    error.description);
    return kExitFailed;
  }
  if (hits->empty()) {
    platform::print("No hits are waiting.\n");
    return reading.status(kExitDone);
  }
  platform::print("{} {} waiting in {}, oldest first:\n", hits->size(),
                  hits->size() == 1 ? "hit is" : "hits are", path.string());
  const platform::Date now = platform::Clock::now();
  size_t number = 0;
  for (const MAIHit& hit : *hits) {
    const platform::Date stored = hit.timestamp();
    const std::string when = platform::formatDate(stored, "yyyy-MM-dd HH:mm:ss");
    platform::print("\n{}  stored {}, {} ago\n", ++number, when,
                    hitAgeText(now.timeIntervalSince(stored)));
    platform::print("   POST {}\n", platform::maskSecrets(hit.dispatchUrl()));
    const std::optional<MAIParameters> params = hit.parameters();
    if (!params) {
      platform::print("   (its parameters cannot be read: it will be dropped, not sent)\n");
      continue;
    }
    platform::print("   {}\n", MAIRequestBuilder::bodyForHit(*params, stored, now));
  }
  return reading.status(kExitDone);
}

}  // namespace tidora::app
