#include "platform/ui/StatusBar.h"

#include "platform/ui/Application.h"
#include "platform/ui/NamedFields.h"
#include "platform/ui/Screen.h"

namespace platform::ui {
namespace {

constexpr std::string_view kTimeStringField = "_timeString";

// The clock: its text is made when it is read, so it follows the virtual clock and the device
// profile's 24-hour setting without being told.
class StatusBarTimeItemView : public View, public NamedFields {
 public:
  using View::View;

  bool hasField(std::string_view name) const override { return name == kTimeStringField; }
  std::optional<std::string> fieldText(std::string_view name) const override {
    if (name != kTimeStringField) return std::nullopt;
    return Application::shared().statusBarTimeText();
  }
};

}  // namespace

std::shared_ptr<StatusBar> StatusBar::shared() {
  static const std::shared_ptr<StatusBar> bar = [] {
    const double width = Screen::main().bounds().size.width;
    const double height = Screen::kStatusBarHeight;
    auto made = std::shared_ptr<StatusBar>(new StatusBar(Rect::make(0, 0, width, height)));
    auto foreground = std::make_shared<View>(made->bounds());
    foreground->addSubview(
        std::make_shared<StatusBarTimeItemView>(Rect::make(width / 2 - 30, 0, 60, height)));
    made->addSubview(foreground);
    return made;
  }();
  return bar;
}

}  // namespace platform::ui
