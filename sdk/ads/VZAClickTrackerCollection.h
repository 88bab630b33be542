// The owner of the library's live pings: impressions when an ad shows, clicks when one is
// opened, the click and tracking URLs of the pages' commands and the mediation pings all go
// here, and nobody waits for them. A ping that ended leaves on the next turn of the main loop,
// which deletes its file; a ping never ends early because its caller went away.
//
// Main thread only, except sharedInstance().
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZAClickTracker.h"

namespace tidora {

// One entry of a list of pings as callers hand them over: a URL, its text, or some other value
// (a string value reads as a URL's text; anything else is skipped).
using VZATrackedURL = std::variant<platform::Url, std::string, platform::Value>;

class VZAClickTrackerCollection : public std::enable_shared_from_this<VZAClickTrackerCollection>,
                                  private VZAClickTrackerDelegate {
 public:
  // The process's collection, made once on first use; any thread.
  static VZAClickTrackerCollection& sharedInstance();
  // A collection of its own (the process uses sharedInstance()).
  static std::shared_ptr<VZAClickTrackerCollection> create();
  // Stops every ping still running and deletes their files.
  ~VZAClickTrackerCollection() override;
  VZAClickTrackerCollection(const VZAClickTrackerCollection&) = delete;
  VZAClickTrackerCollection& operator=(const VZAClickTrackerCollection&) = delete;

  // Starts a ping for each URL of `urls`, in order; texts that are no URL and other values are
  // skipped.
  void trackURLs(const std::vector<VZATrackedURL>& urls);
  void trackURLs(const std::vector<platform::Url>& urls);
  void trackURL(const platform::Url& url);
  // Lets go of every ping that ended, deleting its file.
  void cleanupTrackers();

  // The live pings.
  const std::set<std::shared_ptr<VZAClickTracker>>& trackers() const { return trackers_; }

  // Who hears of the pings of every collection, for a run's printout: each as it starts, with
  // its URL, and each as it ends, while its answer is still at hand (an ended ping leaves, and
  // lets go of its answer, within a turn or two of the main loop, often before anyone looking at
  // trackers() saw it), with the tracker's own verdict: `reached` (a redirect to another scheme
  // arrived, though its download was stopped without a status) or the failure's error, if any.
  // Empty members: nobody. Process-wide; main thread.
  struct Observer {
    std::function<void(const VZAClickTracker& tracker, const platform::Url& url)> started;
    std::function<void(const VZAClickTracker& tracker, bool reached,
                       const std::optional<platform::Error>& error)>
        ended;
  };
  // Answers the observer it replaces.
  static Observer setObserver(Observer observer);

 private:
  VZAClickTrackerCollection() = default;

  void trackerDidRedirect(VZAClickTracker& tracker, const platform::Url& url) override;
  void trackerDidFailWithError(VZAClickTracker& tracker,
                               const std::optional<platform::Error>& error) override;
  // Cleans up on the next turn: the ping that just ended is still telling its story.
  void scheduleCleanup();

  std::set<std::shared_ptr<VZAClickTracker>> trackers_;
};

}  // namespace tidora
