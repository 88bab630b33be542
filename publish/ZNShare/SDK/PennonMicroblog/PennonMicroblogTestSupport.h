// What the Pennon Microblog client's tests share: the open platform and the maker's site pointed
// at a fake server for the life of a scope, the client's random source replaced by a fixed one,
// and the message boxes the client showed read and put away. Header-only; tests only. Main
// thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/AlertView.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"
#include "publish/ZNShare/SDKRolesTestSupport.h"

namespace tidora::testing {

// Points "pennon" and "makersite" at a server on loopback (its base URL, "http://127.0.0.1:PORT")
// until destroyed, then takes the overrides away.
class PenRolesAtServer : public SDKRolesAtServer {
 public:
  explicit PenRolesAtServer(const std::string& baseUrl)
      : SDKRolesAtServer({PenRegistration::kPlatformHostRole, PenRegistration::kMakerSiteHostRole},
                         baseUrl) {}
};

// Makes PenSdkBase::random32() answer `values` in turn (the last one again once they run out)
// until destroyed, then puts back the source there was.
class PenFixedRandom {
 public:
  explicit PenFixedRandom(std::vector<uint32_t> values)
      : previous_(
            PenSdkBase::setRandomSource([values = std::move(values), next = size_t{0}]() mutable {
              const uint32_t value = values[std::min(next, values.size() - 1)];
              ++next;
              return value;
            })) {}
  ~PenFixedRandom() { PenSdkBase::setRandomSource(std::move(previous_)); }
  PenFixedRandom(const PenFixedRandom&) = delete;
  PenFixedRandom& operator=(const PenFixedRandom&) = delete;

 private:
  PenSdkBase::RandomSource previous_;
};

// One message box as the user saw it.
struct PenMessageBox {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
  int tag = 0;

  friend bool operator==(const PenMessageBox&, const PenMessageBox&) = default;
  friend std::ostream& operator<<(std::ostream& out, const PenMessageBox& box) {
    out << "{\"" << box.title << "\", \"" << box.message << "\", [";
    for (const std::string& button : box.buttons) out << "\"" << button << "\"";
    return out << "], tag " << box.tag << "}";
  }
};

// The client's message box showing `message`.
inline PenMessageBox penMessageBox(std::string_view message) {
  return {std::string(PenSdkBase::kMessageBoxTitle),
          std::string(message),
          {std::string(PenSdkBase::kMessageBoxButton)},
          PenSdkBase::kMessageBoxTag};
}

// The alerts on screen, oldest first, dismissed as they are read so the next test starts
// without them.
inline std::vector<PenMessageBox> takePenMessageBoxes() {
  std::vector<PenMessageBox> boxes;
  for (const auto& alert : platform::ui::AlertView::visibleAlerts()) {
    PenMessageBox box{alert->title(), alert->message(), {}, alert->tag()};
    for (int i = 0; i < alert->numberOfButtons(); ++i) {
      box.buttons.push_back(alert->buttonTitleAtIndex(i).value_or(""));
    }
    boxes.push_back(std::move(box));
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
  }
  return boxes;
}

// The messages of takePenMessageBoxes(), for tests that check the wording alone.
inline std::vector<std::string> takePenMessages() {
  std::vector<std::string> messages;
  for (const PenMessageBox& box : takePenMessageBoxes()) messages.push_back(box.message);
  return messages;
}

}  // namespace tidora::testing
