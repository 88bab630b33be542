// The two pages of the shortcut guide (BoostNowGuideView): page one explains the quick boost with
// a blinking broom and a picture of the home screen; page two shows how the shortcut's profile
// installs and offers the button that opens it, with a link to the question page. Pictures and
// the profile follow the interface language.
//
// Create the pages with their create functions; the guide holds them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace tidora {

// What page two tells the guide: the user asked for the shortcut and its profile is opening.
class BoostNowGuideTwoViewDelegate {
 public:
  virtual ~BoostNowGuideTwoViewDelegate() = default;
  virtual void userPressedSetupBoostNow() = 0;
};

// The common page: the night background filling it, and the two dots telling which page shows.
class BoostNowGuideSubView : public platform::ui::View {
 public:
  // Two 5-point dots 35 points above the bottom, the left or the right one selected.
  void configBottomDots(bool leftSelected);

 protected:
  // Only the pages make one, through their factories.
  explicit BoostNowGuideSubView(const platform::ui::Rect& frame);
};

class BoostNowGuideOneView : public BoostNowGuideSubView {
 public:
  // How often the broom changes its look.
  static constexpr double kFlashSeconds = 0.4;

  // The page built and its broom blinking.
  static std::shared_ptr<BoostNowGuideOneView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  BoostNowGuideOneView(Token, const platform::ui::Rect& frame);
  ~BoostNowGuideOneView() override;

  const std::shared_ptr<platform::ui::ImageView>& broomView() const { return broomView_; }
  const std::shared_ptr<platform::Timer>& flashingTimer() const { return flashingTimer_; }
  int flashingCount() const { return flashingCount_; }

  // Replaces any running timer with a repeating 0.4 s one, fired at once. The timer holds the
  // page weakly: a page that goes stops it.
  void startFlashingTimer();
  // Stops the timer and counts from 0 again.
  void stopFlashingTimer();
  // The broom's look by the count's parity, then one more.
  void doFlash();

 private:
  void setup();

  std::shared_ptr<platform::ui::ImageView> broomView_;
  std::shared_ptr<platform::Timer> flashingTimer_;
  int flashingCount_ = 0;
};

class BoostNowGuideTwoView : public BoostNowGuideSubView {
 public:
  // The question link's notification, heard by every guide that exists.
  static constexpr char kShowQuestionNotification[] = "BoostNowGuideShowQuestionView";
  // How long touches are ignored after the question link, while the page slides in.
  static constexpr double kQuestionIgnoreSeconds = 0.5;

  static std::shared_ptr<BoostNowGuideTwoView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  BoostNowGuideTwoView(Token, const platform::ui::Rect& frame);

  // Not retained.
  void setDelegate(std::weak_ptr<BoostNowGuideTwoViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::shared_ptr<platform::ui::Button>& actionButton() const { return actionButton_; }
  const std::shared_ptr<platform::ui::Button>& questionButton() const { return questionButton_; }

  // Without a network nothing happens (the page's hint says why). Otherwise the profile's URL
  // goes to the application's openURL and the delegate hears userPressedSetupBoostNow. A service
  // host without a base URL gives no URL to open: then nothing happens either.
  void pressSetupBoostNow();
  // Touches are ignored for 0.5 s and the question page is asked for.
  void openTroubleshooter();

  // The profile on the maker's service host, by the interface language; empty when no service
  // host is configured.
  static std::string getShortcutProfileUrl();
  // The profile's path on that host: Simplified Chinese, Traditional Chinese, Japanese, else
  // English.
  static std::string getShortcutProfilePath();
  // The install picture by the interface language.
  static std::string getInstallImageName();

 private:
  void setup();

  std::weak_ptr<BoostNowGuideTwoViewDelegate> delegate_;
  std::shared_ptr<platform::ui::Button> actionButton_;
  std::shared_ptr<platform::ui::Button> questionButton_;
};

}  // namespace tidora
