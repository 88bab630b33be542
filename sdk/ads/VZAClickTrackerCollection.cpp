/*
 * Keeps each ping alive from its start until a turn after its end. A started ping goes into the
 * set with the collection as its delegate. When the tracker tells its end, the observer hears it
 * first, while the answer is still held, and a cleanup is scheduled that removes the trackers
 * whose hasTracked() is true. The observer sits in one process-wide slot, so pings of separate
 * collections reach the same one.
 */
#include "sdk/ads/VZAClickTrackerCollection.h"

#include <utility>

#include "platform/foundation/RunLoop.h"

namespace tidora {
namespace {

VZAClickTrackerCollection::Observer& observerSlot() {
  static VZAClickTrackerCollection::Observer observer;
  return observer;
}

}  // namespace

VZAClickTrackerCollection::Observer VZAClickTrackerCollection::setObserver(Observer observer) {
  return std::exchange(observerSlot(), std::move(observer));
}

VZAClickTrackerCollection& VZAClickTrackerCollection::sharedInstance() {
  // Never destroyed: pings may still be running while the process exits.
  static const auto* const collection = new std::shared_ptr<VZAClickTrackerCollection>(create());
  return **collection;
}

std::shared_ptr<VZAClickTrackerCollection> VZAClickTrackerCollection::create() {
  return std::shared_ptr<VZAClickTrackerCollection>(new VZAClickTrackerCollection());
}

VZAClickTrackerCollection::~VZAClickTrackerCollection() {
  platform::cancelPerformRequests(this);
  // Someone outside may still share a tracker taken from trackers(), so each ping is stopped
  // explicitly rather than left to the set's destruction.
  for (const std::shared_ptr<VZAClickTracker>& tracker : trackers_) tracker->reset();
}

void VZAClickTrackerCollection::trackURLs(const std::vector<VZATrackedURL>& urls) {
  for (const VZATrackedURL& entry : urls) {
    std::optional<platform::Url> url;
    if (const auto* given = std::get_if<platform::Url>(&entry)) {
      url = *given;
    } else if (const auto* text = std::get_if<std::string>(&entry)) {
      url = platform::Url::parse(*text);
    } else if (const auto text = std::get<platform::Value>(entry).asString()) {
      url = platform::Url::parse(*text);
    }
    if (url) trackURL(*url);
  }
}

void VZAClickTrackerCollection::trackURLs(const std::vector<platform::Url>& urls) {
  for (const platform::Url& url : urls) trackURL(url);
}

void VZAClickTrackerCollection::trackURL(const platform::Url& url) {
  const std::shared_ptr<VZAClickTracker> tracker = VZAClickTracker::create();
  // Shares the collection's ownership, which the tracker keeps only weakly, so the two form no
  // cycle. The collection must already be held by a shared_ptr, as create() gives it.
  tracker->setDelegate(std::shared_ptr<VZAClickTrackerDelegate>(
      shared_from_this(), static_cast<VZAClickTrackerDelegate*>(this)));
  // In the set before it starts: a ping for which no request can be made ends inside trackURL().
  trackers_.insert(tracker);
  if (observerSlot().started) observerSlot().started(*tracker, url);
  tracker->trackURL(url);
}

void VZAClickTrackerCollection::cleanupTrackers() {
  for (auto it = trackers_.begin(); it != trackers_.end();) {
    if (!(*it)->hasTracked()) {
      ++it;
      continue;
    }
    // This copy keeps the tracker alive across the erase, so reset() can still delete its file.
    const std::shared_ptr<VZAClickTracker> ended = *it;
    it = trackers_.erase(it);
    ended->reset();
  }
}

void VZAClickTrackerCollection::trackerDidRedirect(VZAClickTracker& tracker, const platform::Url&) {
  if (observerSlot().ended) observerSlot().ended(tracker, true, std::nullopt);
  scheduleCleanup();
}

void VZAClickTrackerCollection::trackerDidFailWithError(
    VZAClickTracker& tracker, const std::optional<platform::Error>& error) {
  if (observerSlot().ended) observerSlot().ended(tracker, false, error);
  scheduleCleanup();
}

void VZAClickTrackerCollection::scheduleCleanup() {
  std::weak_ptr<VZAClickTrackerCollection> weak = weak_from_this();
  // One cleanup takes every ping ended by then; a further one may find nothing to do.
  platform::performAfterDelay(this, 0, [weak] {
    if (const std::shared_ptr<VZAClickTrackerCollection> collection = weak.lock()) {
      collection->cleanupTrackers();
    }
  });
}

}  // namespace tidora
