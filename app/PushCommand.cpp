// `tidora push --token HEX` and `tidora push --payload JSON --state active|background|launch
// [--answer cancel|detail] [--screenshot FILE]`: the push side of the app against the configured
// push host (the maker's peer, locally). The app is launched headless and asks for a device token
// as every start does; the device profile's token, or the one given, answers, and the app
// registers it. A message is then played as it reaches the app: on screen (queued as an alert,
// answered when asked), opened from the notification centre while the app is in the background,
// or launching the app. What the app showed, opened and registered is printed.
#include <fmt/core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppServices.h"
#include "app/CommandStop.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/LaunchScript.h"
#include "app/PlaceholderScreen.h"
#include "app/Preflight.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "src/common/APN/APNSHelper.h"
#include "src/common/AppDelegate.h"

namespace tidora::app {
namespace {

using platform::Value;
using platform::ui::Application;

// The push host's time-out, and a little more for the answer to come back.
constexpr double kRegistrationLimitSeconds = APNSHelper::kTimeoutSeconds + 5;

// One registration as the app delegate saw it end.
struct Registration {
  Value form;
  std::string url;
  bool succeeded = false;
  // What became of it: "taken by the push host: HTTP 200", "refused by the push host: HTTP
  // 500", "the push host did not answer in time (...)".
  std::string outcome;
};

std::string outcomeOf(const QuestRequest& request, bool succeeded) {
  const platform::HttpResponse& response = request.response;
  if (!response.ok()) {
    std::string text =
        fmt::format("the push host {}", platform::httpErrorDescription(response.error));
    if (!response.errorMessage.empty()) text += " (" + response.errorMessage + ")";
    return text;
  }
  return fmt::format("{} by the push host: HTTP {}", succeeded ? "taken" : "refused",
                     response.statusCode);
}

// The form as sent, but for the device token, which is a credential: cut as every line cuts one.
void printRegistration(const Registration& registration) {
  platform::print("Registration sent to {}:\n", platform::maskSecrets(registration.url));
  if (const Value::Dictionary* fields = registration.form.dictionaryPtr()) {
    for (const auto& [name, value] : *fields) {
      platform::print("  {:<15} {}\n", name,
                      platform::maskField(name, value.asString().value_or("")));
    }
  }
  platform::print("  {}\n", registration.outcome);
}

bool drawWindow(const std::string& path) {
  auto window = platform::ui::Window::keyWindow();
  std::string error;
  if (!window) {
    error = "the app has no window";
  } else if (platform::ui::Renderer::renderToPng(*window, path,
                                                 platform::ui::Renderer::kScreenScale, &error)) {
    platform::print("Drawn to {}\n", path);
    return true;
  }
  platform::print(stderr, "tidora: {} cannot be written: {}\n", path, error);
  return false;
}

std::string storedText(const char* key) {
  return platform::UserDefaults::standard().stringForKey(key).value_or("");
}

// The alert the message raised, printed; null when none is up.
std::shared_ptr<UIAlertView2> shownAlert() {
  for (const auto& alert : platform::ui::AlertView::visibleAlerts()) {
    auto shown = std::dynamic_pointer_cast<UIAlertView2>(alert);
    if (!shown) continue;
    std::string buttons;
    for (int i = 0; i < shown->numberOfButtons(); ++i) {
      buttons +=
          fmt::format("{}[{}]", i == 0 ? "" : " ", shown->buttonTitleAtIndex(i).value_or(""));
    }
    platform::print("Alert shown: \"{}\" - \"{}\" {}\n", shown->title(), shown->message(), buttons);
    return shown;
  }
  platform::print("No alert shown\n");
  return nullptr;
}

// Plays `payload` as `state` says; false, with the reason printed, when the asked answer found
// no alert or the PNG could not be written.
bool playMessage(const PushArguments& arguments, const Value& payload,
                 platform::ui::AppDriver& driver) {
  Application& application = Application::shared();
  // The system puts the message's badge on the icon as it arrives.
  if (auto badge = Application::payloadBadge(payload)) {
    application.setApplicationIconBadgeNumber(*badge);
  }
  const int badgeBefore = application.applicationIconBadgeNumber();
  bool ok = true;
  if (arguments.state == "launch") {
    // The launch took it already, as the app's launch takes a message that started it: once.
    platform::print("Message launched the app\n");
  } else if (arguments.state == "background") {
    driver.enterBackground();
    platform::print(
        "Message opened from the notification centre while the app was in the background\n");
    driver.tapRemoteNotification(payload);
  } else {
    platform::print("Message arrived while the app was on screen\n");
    driver.receiveRemoteNotification(payload);
    const std::shared_ptr<UIAlertView2> alert = shownAlert();
    if (!arguments.screenshot.empty()) ok = drawWindow(arguments.screenshot);
    if (!arguments.answer.empty()) {
      if (!alert) {
        platform::print(stderr, "tidora: the message showed no alert to answer {}\n",
                        arguments.answer);
        return false;
      }
      const int index = arguments.answer == "detail" ? 1 : 0;
      platform::print("Answered: {}\n",
                      alert->buttonTitleAtIndex(index).value_or(arguments.answer));
      alert->answer(index);
    }
  }
  if (arguments.state != "active" && !arguments.screenshot.empty()) {
    ok = drawWindow(arguments.screenshot) && ok;
  }
  const auto& opened = application.openedURLs();
  if (opened.empty()) platform::print("Opened nothing\n");
  for (const std::string& url : opened) platform::print("Opened: {}\n", platform::maskSecrets(url));
  platform::print("Icon badge: {} before, {} after\n", badgeBefore,
                  application.applicationIconBadgeNumber());
  return ok;
}

}  // namespace

int runPush(const PushArguments& arguments) {
  std::optional<Value> payload;
  if (!arguments.payload.empty()) {
    auto parsed = parsePushPayload(arguments.payload);
    if (const auto* why = std::get_if<std::string>(&parsed)) {
      platform::print(stderr, "tidora: the payload {}\n", *why);
      return kExitUsage;
    }
    payload = std::move(std::get<Value>(parsed));
  }
  if (!arguments.token.empty()) {
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.pushToken = arguments.token;
    platform::DeviceProfile::setCurrent(profile);
  }
  if (!outputFileUsable(arguments.screenshot)) return kExitFailed;
  startAppServices();

  AppDelegate::Screens screens;
  screens.memoryBoost = [] { return std::make_shared<PlaceholderScreen>("memory-boost screen"); };
  screens.storageClean = [] { return std::make_shared<PlaceholderScreen>("storage-clean screen"); };
  auto delegate = std::make_shared<AppDelegate>(std::move(screens));
  std::vector<Registration> registrations;
  delegate->setRegistrationObserver([&registrations](const QuestRequest& request, bool succeeded) {
    registrations.push_back({request.userInfo["reqDate"], request.request.url, succeeded,
                             outcomeOf(request, succeeded)});
  });
  Application& application = Application::shared();
  application.setDelegate(delegate);
  platform::ui::AppDriver driver(application);
  const StopEnding ending([&driver] { return endForStop(&driver); },
                          "what it stored before stays and the registration under way was dropped");
  platform::ui::LaunchOptions options;
  if (payload && arguments.state == "launch") options.remoteNotification = *payload;
  // The launch asks for a token; the answer comes on a later turn of the main loop.
  driver.launch(options);
  bool ok = true;
  if (payload) ok = playMessage(arguments, *payload, driver);
  driver.settle();
  const std::string token = storedText(AppDelegate::kDeviceTokenKey);
  if (application.enabledRemoteNotificationTypes() == 0) {
    platform::print(
        "Device token: none handed over at this start (the device profile has no "
        "pushToken); {}\n",
        token.empty() ? "none is stored" : "the stored one is " + platform::maskSecret(token));
  } else {
    platform::print("Device token: {} ({})\n", platform::maskSecret(token),
                    platform::formatExactByteCount(token.size() / 2));
  }
  platform::RunLoop::main().runUntil([] { return APNSHelper::Instance().pendingCount() == 0; },
                                     kRegistrationLimitSeconds);

  for (const Registration& registration : registrations) printRegistration(registration);
  if (registrations.empty()) {
    platform::print("No registration sent{}\n",
                    token.empty()
                        ? ": no device token is stored (tidora push --token HEX registers one)"
                        : " in this run");
  }
  if (const std::string waiting = storedText(AppDelegate::kRemoteMessageIdKey); !waiting.empty()) {
    platform::print("Message id {} waits for the next registration\n", waiting);
  }
  finishAppServices();

  if (APNSHelper::Instance().pendingCount() > 0) {
    platform::print(stderr, "tidora: the push host did not answer within {:g} s\n",
                    kRegistrationLimitSeconds);
    return kExitFailed;
  }
  for (const Registration& registration : registrations) {
    if (registration.succeeded) continue;
    platform::print(stderr, "tidora: the registration was not taken: {}\n", registration.outcome);
    return kExitFailed;
  }
  return ok ? kExitDone : kExitFailed;
}

}  // namespace tidora::app
