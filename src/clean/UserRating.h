// The review prompt: once in the app's life, after the third launch and five days after the
// first, the storage-clean screen's alert asks the user to write a review; agreeing opens the
// app's page in the store. The prompt is switched off as soon as it is shown, whatever the
// answer, so it never nags twice.
//
// Class methods only. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/ViewController.h"

namespace tidora {

class UserRating {
 public:
  UserRating() = delete;

  // User default: true once the prompt was shown (the name reads the other way round).
  static constexpr char kShownKey[] = "shouldRemindWriteAReview";
  static constexpr char kSelectorPrefix[] = "alertRemindWriteAReview";
  static constexpr uint32_t kLeastLaunchCount = 3;
  static constexpr double kLeastSecondsSinceFirstLaunch = 432000;  // five days

  // What the prompt asks of the launch history and the store; the default reads ZNApp.
  struct LaunchFacts {
    uint32_t launchCount = 0;
    std::optional<platform::Date> firstLaunchTime;
    uint64_t appId = 0;
  };
  static void setLaunchFactsSource(std::function<LaunchFacts()> source);

  // Queues the alert when it is due: at least three launches, five days since the first (no
  // known first launch: not due), not yet shown, and `controller`'s view loaded. The alert's
  // buttons are `cancelButton` (0) and `otherButton` (1).
  static void popRatingAlertTitle(const std::string& title, const std::string& message,
                                  const std::string& cancelButton, const std::string& otherButton,
                                  const platform::ui::ViewController& controller);
  // False once the prompt was shown or switched off.
  static bool shouldRemindWriteAReview();
  static void disableRemindWriteAReview();
  // The alert's answer: button 1 opens the store's page of the app (the product page from system
  // version 7.0 on, the review page before); any other button does nothing.
  static void alertRemindWriteAReview(int buttonIndex);
  // The address that answer opens.
  static std::string reviewAddress(const std::string& systemVersion, uint64_t appId);
};

}  // namespace tidora
