// A screen that sends a screen view of its name each time its view has come on screen, through
// its own tracker or, without one, the facade's default tracker. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"
#include "sdk/analytics/MAITracker.h"

namespace tidora {

class MAITrackedViewController : public platform::ui::ViewController {
 public:
  void viewDidAppear(bool animated) override;

  // Not owned: a tracker that goes away leaves the default tracker in its place.
  std::shared_ptr<MAITracker> tracker() const { return tracker_.lock(); }
  void setTracker(const std::shared_ptr<MAITracker>& tracker) { tracker_ = tracker; }
  const std::optional<std::string>& trackedViewName() const { return trackedViewName_; }
  void setTrackedViewName(std::optional<std::string> name) { trackedViewName_ = std::move(name); }

 private:
  std::weak_ptr<MAITracker> tracker_;
  std::optional<std::string> trackedViewName_;
};

}  // namespace tidora
