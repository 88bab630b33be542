/*
 * Decides whether the review alert is due, queues it and turns the answer into a store address.
 * popRatingAlertTitle passes the launch facts through a chain of early returns, queues the alert
 * and then sets the user default that blocks later prompts. The answer comes back through one
 * process-wide owner, which forwards the button index to alertRemindWriteAReview.
 */
#include "src/clean/UserRating.h"

#include <fmt/format.h>

#include <cstdlib>
#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "publish/ZNCommon/UIAlertView2.h"
#include "src/common/ZNApp.h"

namespace tidora {

namespace {

// Returns a reference to a static made on first use, so the setter and launchFacts share one
// source.
std::function<UserRating::LaunchFacts()>& factsSource() {
  static std::function<UserRating::LaunchFacts()> source;
  return source;
}

// An empty source means ZNApp, so setting an empty function restores the default.
UserRating::LaunchFacts launchFacts() {
  if (factsSource()) return factsSource()();
  ZNApp& app = ZNApp::sharedInstance();
  return {app.launchCount(), app.firstLaunchTime(), app.appId()};
}

// The alerts' owner for the whole process, as the phone made the class itself the delegate.
std::shared_ptr<AlertView2Owner> alertOwner() {
  static const std::shared_ptr<AlertView2Owner> owner = [] {
    auto made = std::make_shared<AlertView2Owner>();
    made->setAlertHandler(std::string(UserRating::kSelectorPrefix),
                          AlertView2Callback::ClickedButtonAtIndex,
                          AlertView2Owner::ButtonHandler([](UIAlertView2&, int buttonIndex) {
                            UserRating::alertRemindWriteAReview(buttonIndex);
                          }));
    return made;
  }();
  return owner;
}

}  // namespace

void UserRating::setLaunchFactsSource(std::function<LaunchFacts()> source) {
  factsSource() = std::move(source);
}

void UserRating::popRatingAlertTitle(const std::string& title, const std::string& message,
                                     const std::string& cancelButton,
                                     const std::string& otherButton,
                                     const platform::ui::ViewController& controller) {
  const LaunchFacts facts = launchFacts();
  if (facts.launchCount < kLeastLaunchCount) return;
  if (!facts.firstLaunchTime) return;
  // A first launch at second 1000 makes the prompt due from second 433000 on; a clock set back
  // before the first launch gives a negative difference and no prompt.
  if (platform::Clock::now().secondsSince1970 - facts.firstLaunchTime->secondsSince1970 <
      kLeastSecondsSinceFirstLaunch) {
    return;
  }
  if (!shouldRemindWriteAReview()) return;
  // Checked before the prompt is switched off, so a call with an unloaded view does not use up the
  // single showing.
  if (!controller.isViewLoaded()) return;
  auto alert = UIAlertView2::create(title, message, alertOwner(), cancelButton, {otherButton});
  // The same prefix under which alertOwner registered its click handler.
  alert->setSelectorPrefix(std::string(kSelectorPrefix));
  alert->queue();
  disableRemindWriteAReview();
}

bool UserRating::shouldRemindWriteAReview() {
  return !platform::UserDefaults::standard().boolForKey(kShownKey);
}

void UserRating::disableRemindWriteAReview() {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(kShownKey, true);
  defaults.synchronize();
}

void UserRating::alertRemindWriteAReview(int buttonIndex) {
  if (buttonIndex != 1) return;
  const std::string address = reviewAddress(ZNApp::systemVersion(), launchFacts().appId);
  platform::ui::Application::shared().openURL(address);
}

std::string UserRating::reviewAddress(const std::string& systemVersion, uint64_t appId) {
  // The phone read the version as a float: "7.1.2" is 7.1, text that is no number is 0.
  const double version = std::strtod(systemVersion.c_str(), nullptr);
  // Compared as numbers, since as text "10.3" would sort before "7.0".
  if (version >= 7.0) {
    return fmt::format("itms-apps://{}/app/id{}?mt=8", ZNApp::appStoreHost(), appId);
  }
  return fmt::format(
      "itms-apps://{}/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id={}",
      ZNApp::appStoreHost(), appId);
}

}  // namespace tidora
