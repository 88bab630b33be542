// The tip the storage-clean screen shows over the whole window when the user taps the clean
// button, at most once in seven calendar days, before the clean starts: while a clean runs the
// phone may say its storage is full, and that is to be expected. A picture of that alert with
// its captions, three lines of text and one button ("I know") that takes the tip away and lets
// the clean begin.
//
// The user default "lastShowDate" keeps when the tip was last found due; a value that is no date
// counts as none. Create with StorageFullAlertView::create. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace tidora {

class StorageFullAlertViewDelegate {
 public:
  virtual ~StorageFullAlertViewDelegate() = default;
  // The user has read the tip: the clean may begin.
  virtual void userUnderstood() = 0;
};

class StorageFullAlertView : public platform::ui::View {
 public:
  static constexpr char kLastShowDateKey[] = "lastShowDate";
  // The tip is due again from this many calendar days after it was last shown.
  static constexpr int kDaysBetweenTips = 7;

  static std::shared_ptr<StorageFullAlertView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  StorageFullAlertView(Token, const platform::ui::Rect& frame);

  // Not retained.
  void setDelegate(std::weak_ptr<StorageFullAlertViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::shared_ptr<platform::ui::Button>& knowButton() const { return knowButton_; }

  // Whether the tip is due: never shown, or shown 7 or more calendar days ago (a date ahead of
  // now, from a clock set back or a home copied from another machine, counts as none). When it
  // is due the date is recorded at once, whether or not the user then dismisses it.
  bool shouldShow();
  // Records now as the day the tip was shown; true.
  bool setLastShowDateAndShowAlert();
  // Calendar days from the day of `from` to the day of `to`, negative when `to` is earlier.
  static int daysBetweenDate(platform::Date from, platform::Date to);
  // The button: tells the delegate, if it is still there, and takes the tip away.
  void pressKnowButton();

 private:
  void configTransparentBackground();
  void configTipBackground();
  void configTipTexts();
  void configKnowButton();
  std::shared_ptr<platform::ui::Label> getTipLabel(const platform::ui::Rect& frame,
                                                   const std::string& text, double alpha,
                                                   double textSize);

  std::weak_ptr<StorageFullAlertViewDelegate> delegate_;
  std::shared_ptr<platform::ui::Button> knowButton_;
};

}  // namespace tidora
