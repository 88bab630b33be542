/*
 * Reports a named screen through the view's own tracker or the default one, and only logs when
 * there is no name, no tracker or a refused send.
 */
#include "sdk/analytics/MAITrackedViewController.h"

#include "sdk/analytics/MAI.h"
#include "sdk/analytics/MAILog.h"

namespace tidora {

void MAITrackedViewController::viewDidAppear(bool animated) {
  platform::ui::ViewController::viewDidAppear(animated);
  if (!trackedViewName_) {
    MAILog::debug("Tracked view controller missing view name.");
    return;
  }
  // Locked once into a strong reference, so the tracker cannot go away between the null test and
  // the send.
  std::shared_ptr<MAITracker> tracker = tracker_.lock();
  if (!tracker) tracker = MAI::sharedInstance().defaultTracker();
  if (!tracker || !tracker->sendView(trackedViewName_)) {
    MAILog::error("Tracked view controller sendView: failed.");
  }
}

}  // namespace tidora
