// The dialogs' gallery page, each over a sample reminders screen as the app shows them: the date
// picker slid up (system 7 on a 4-inch screen, system 6 on a 3.5-inch one), an action sheet, an
// alert with two choices and a cancel button, the confirm form, and the first of three alerts
// queued at once (a push message, a live message and the review prompt). The clock is the page's
// own, so the slides have run their course when the pictures are taken.
#include <filesystem>
#include <memory>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/ActionSheetWithDateOicker.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/UIAlertView2.h"
#include "publish/ZNCommon/UIView+ZNExtension.h"

namespace {

using platform::Value;
using platform::ui::Color;
using platform::ui::Rect;

// Friday 2027-01-15 21:30 UTC.
constexpr double kNow = 1800048600;

// A reminders screen under its navigation bar: a few white rows on the settings grey.
class SampleScreen {
 public:
  // The window must be key and visible and hold its controllers before a dialog is shown, so a
  // caller builds the screen first and the dialog afterwards.
  explicit SampleScreen(double height) {
    window_ = tidora::app::galleryWindow(height);
    auto root = std::make_shared<platform::ui::ViewController>();
    auto navigation = std::make_shared<platform::ui::NavigationController>(root);
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    tidora::NavigationBarConfig::configNavigationBar(*root, nullptr, nullptr, "Reminders");
    // Layout runs before the bar is measured below, as the rows are placed from the bar's real
    // frame.
    window_->layoutIfNeeded();
    auto& body = *root->view();
    body.setBackgroundColor(Color::rgb(239, 239, 244));
    const auto& bar = *navigation->navigationBar();
    // The bar's lower edge is converted into the body's own coordinates, so the rows clear the bar
    // whether the body starts behind it or beneath it. With that edge at 64 the first row would
    // start at 84.
    double y = bar.convertRect(bar.bounds(), &body).maxY() + 20;
    for (const char* text :
         {"Boost memory  07:30", "Clean storage  21:30", "Low-memory reminder"}) {
      auto row = std::make_shared<platform::ui::Label>(Rect::make(0, y, 320, 44));
      row->setBackgroundColor(Color::white());
      row->setText(std::string("    ") + text);
      row->setFont(platform::ui::Font::systemFontOfSize(16));
      row->setTextColor(Color::rgb(40, 44, 52));
      body.addSubview(row);
      // Rows are 44 points high but 45 apart, which leaves one point of the grey body showing as a
      // separator: a first row at 84 is followed by rows at 129 and 174.
      y += 45;
    }
  }
  // Runs before the window_ member is released, so the controllers are detached from a window that
  // still exists.
  ~SampleScreen() { window_->setRootViewController(nullptr); }

  platform::ui::Window& window() { return *window_; }

 private:
  std::shared_ptr<platform::ui::Window> window_;
};

// Sets the screen and system of the device while it lives.
class ScopedDevice {
 public:
  // Works on a copy of the saved profile, so whatever else the profile holds stays as it was and
  // only the height and the version differ.
  ScopedDevice(double screenHeight, const char* version) {
    platform::DeviceProfile profile = saved_;
    profile.screenHeight = screenHeight;
    profile.systemVersion = version;
    platform::DeviceProfile::setCurrent(profile);
  }
  ~ScopedDevice() { platform::DeviceProfile::setCurrent(saved_); }

 private:
  // Initialised before the constructor's body runs, so it holds the profile from before the
  // change. Nested objects therefore restore correctly as long as they end in reverse order.
  const platform::DeviceProfile saved_ = platform::DeviceProfile::current();
};

// The same height goes to the device and to the window, so the picker is laid out for the screen
// it is drawn on.
void renderDatePicker(const std::filesystem::path& dir, double height, const char* version,
                      const char* file) {
  // Declared before the screen: the window is then built under the changed profile and is gone
  // again before the old profile returns.
  ScopedDevice device(height, version);
  SampleScreen screen(height);
  auto picker = tidora::showDatePickerWithInitDate(platform::Date{kNow}, nullptr,
                                                   platform::ui::DatePickerMode::Time, {});
  // One second of run loop time lets the slide up finish, so the picture shows the picker at rest.
  platform::RunLoop::main().runFor(1);
  tidora::app::writeGalleryPng(screen.window(), dir, file);
  if (picker) picker->cancelButtonWasClicked();
  // The slide down gets its time here, while the screen and the device profile it began with are
  // still in place.
  platform::RunLoop::main().runFor(1);
}

void renderActionSheet(const std::filesystem::path& dir) {
  SampleScreen screen(568);
  auto sheet = tidora::showActionSheetWithTitle(
      "Remind me to", {Value("Boost memory"), Value("Clean storage")}, "Cancel", nullptr, {});
  tidora::app::writeGalleryPng(screen.window(), dir, "dialogs-actionSheet.png");
  // Answering with the cancel index closes the sheet before its screen is destroyed at the end of
  // the function.
  if (sheet) sheet->answer(sheet->cancelButtonIndex());
}

void renderAlerts(const std::filesystem::path& dir) {
  SampleScreen screen(568);
  auto alert =
      tidora::showAlertWithTitle("Storage almost full", "Only 120 MB are left on this device.",
                                 Value("Later"), {Value("Clean now"), Value("Open settings")}, {});
  tidora::app::writeGalleryPng(screen.window(), dir, "dialogs-alert.png");
  // The first alert is answered before the confirm form is asked for, so the two never share a
  // picture.
  alert->answer(alert->cancelButtonIndex());

  auto confirm = tidora::showConfirmAlertWithTitle("Delete reminder",
                                                   "The reminder at 21:30 will no longer ring.",
                                                   Value("Cancel"), Value("Delete"), {});
  tidora::app::writeGalleryPng(screen.window(), dir, "dialogs-confirm.png");
  confirm->answer(confirm->cancelButtonIndex());
}

void renderQueuedAlerts(const std::filesystem::path& dir) {
  SampleScreen screen(568);
  // One row per alert. The fields point at string literals, so they stay valid for the whole run.
  struct Queued {
    const char* prefix;
    const char* title;
    const char* message;
    const char* cancel;
    const char* other;
  };
  const Queued queued[] = {
      {"alertReceiveRemoteNotification", "Tidora", "Your phone has not been boosted for a week.",
       "Cancel", "Detail"},
      {"alertLiveMessage", "What's new", "Reminders can now ring on weekdays only.", "Close",
       "Show me"},
      {"alertRemindWriteAReview", "Enjoying Tidora?", "Would you rate it in the store?",
       "No, thanks", "Rate it"},
  };
  // All three are queued before the picture is taken, so it shows which one the queue brings up
  // first while the others wait.
  for (const Queued& q : queued) {
    auto alert = tidora::UIAlertView2::create(q.title, q.message, q.cancel, {q.other});
    alert->setSelectorPrefix(q.prefix);
    alert->queue();
  }
  tidora::app::writeGalleryPng(screen.window(), dir, "dialogs-queuedAlerts-first.png");
  // The queue belongs to the class and not to this screen, so it is emptied here rather than left
  // to the next page. Each pass cancels the last visible alert. If a queue that is not empty has
  // nothing on screen, no answer could shorten it, and the break keeps the loop from running
  // forever.
  while (tidora::UIAlertView2::queueLength() > 0) {
    auto visible = platform::ui::AlertView::visibleAlerts();
    if (visible.empty()) break;
    visible.back()->answer(visible.back()->cancelButtonIndex());
  }
}

void renderDialogs(const std::filesystem::path& dir) {
  // Installed before any dialog is made, so that every slide is timed by this clock. The picker is
  // handed kNow itself, so its time does not depend on how far earlier drawings have moved the
  // clock.
  platform::Clock::install(std::make_shared<platform::VirtualClock>(kNow));
  renderDatePicker(dir, 568, "7.1", "dialogs-datePicker-ios7.png");
  renderDatePicker(dir, 480, "6.1", "dialogs-datePicker-ios6.png");
  renderActionSheet(dir);
  renderAlerts(dir);
  renderQueuedAlerts(dir);
  // Work still pending after the last alerts runs out on the page's clock, before that clock is
  // removed for the pages that follow.
  platform::RunLoop::main().runFor(1);
  platform::Clock::install(nullptr);
}

// The first argument is also the label the command prints before each file, and the key by which
// the pages are sorted.
TIDORA_GALLERY_ENTRY(dialogs, renderDialogs);

}  // namespace
