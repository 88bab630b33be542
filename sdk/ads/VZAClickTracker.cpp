#include "sdk/ads/VZAClickTracker.h"

#include <atomic>

namespace tidora {
namespace {

std::atomic<int> runningCount{0};
std::atomic<bool> offersBackgroundTasks{true};

}  // namespace

std::shared_ptr<VZAClickTracker> VZAClickTracker::create() {
  return std::shared_ptr<VZAClickTracker>(new VZAClickTracker());
}

VZAClickTracker::~VZAClickTracker() {
  if (tracker_) {
    tracker_->setDelegate({});
    tracker_->invalidate();
  }
  endBackgroundTask();
}

void VZAClickTracker::trackURL(const std::optional<platform::Url>& url) {
  if (!url) return;
  reset();
  beginBackgroundTask();
  // The file reaches this tracker as its delegate through the tracker's own ownership.
  const std::shared_ptr<VZACachedFileDelegate> self(shared_from_this(),
                                                    static_cast<VZACachedFileDelegate*>(this));
  tracker_ = VZACachedFile::create(self, *url);
  // Held here: the file may tell of its end before validate() returns.
  const std::shared_ptr<VZACachedFile> file = tracker_;
  file->validate();
}

void VZAClickTracker::reset() {
  hasTracked_ = false;
  if (const std::shared_ptr<VZACachedFile> file = std::exchange(tracker_, nullptr)) {
    file->setDelegate({});
    file->invalidate();
  }
  endBackgroundTask();
}

std::optional<platform::Url> VZAClickTracker::trackingURL() const {
  if (!tracker_) return std::nullopt;
  return tracker_->httpDestinationURL();
}

bool VZAClickTracker::activeTrackings() {
  return runningCount.load() != 0;
}

void VZAClickTracker::setApplicationOffersBackgroundTasks(bool offers) {
  offersBackgroundTasks = offers;
}

void VZAClickTracker::beginBackgroundTask() {
  if (!offersBackgroundTasks) {
    ++runningCount;
    counted_ = true;
    return;
  }
  std::weak_ptr<VZAClickTracker> weak = weak_from_this();
  backgroundTaskID_ = platform::ui::Application::shared().beginBackgroundTask([weak] {
    if (const std::shared_ptr<VZAClickTracker> tracker = weak.lock()) tracker->reset();
  });
}

void VZAClickTracker::endBackgroundTask() {
  if (backgroundTaskID_ != platform::ui::kBackgroundTaskInvalid) {
    platform::ui::Application::shared().endBackgroundTask(
        std::exchange(backgroundTaskID_, platform::ui::kBackgroundTaskInvalid));
  }
  // Only a ping that was counted lowers the count: a fresh tracker's reset, or the reset after
  // an end, must not take another running ping off it.
  if (std::exchange(counted_, false)) --runningCount;
}

void VZAClickTracker::finish(const std::optional<platform::Error>& error, bool reached) {
  if (hasTracked_) return;
  hasTracked_ = true;
  const std::shared_ptr<VZAClickTracker> self = shared_from_this();
  if (const std::shared_ptr<VZAClickTrackerDelegate> delegate = delegate_.lock()) {
    const std::optional<platform::Url> reachedURL = trackingURL();
    if (reached && reachedURL) {
      delegate->trackerDidRedirect(*this, *reachedURL);
    } else {
      delegate->trackerDidFailWithError(*this, error);
    }
  }
  endBackgroundTask();
}

std::optional<platform::Error> VZAClickTracker::cachedFileShouldRedirectToURL(
    VZACachedFile&, const platform::Url& url) {
  if (url.scheme().starts_with("http")) return std::nullopt;
  // Another scheme is where the click leads, not a server: the ping got there.
  finish(std::nullopt, true);
  return platform::Error(kRedirectStopDomain, 0);
}

void VZAClickTracker::cachedFileDownloadDidEnd(VZACachedFile&) {
  finish(std::nullopt, true);
}

void VZAClickTracker::cachedFileDownloadDidFail(VZACachedFile&,
                                                const std::optional<platform::Error>& error) {
  finish(error, false);
}

}  // namespace tidora
