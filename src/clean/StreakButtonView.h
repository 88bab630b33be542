// What the result pages' two suggestion buttons share: a pill with an icon, two images the icon
// blinks between, a title with a small line above it, two light streaks that sweep along the top
// and bottom edges, and a button over the pill that dims it while pressed. Each kind gives its
// sizes, pill picture and frames, and drives its own blink and timers.
//
// The button's targets and the sweep's completion hold the view weakly.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace tidora {

class StreakButtonView : public platform::ui::View {
 public:
  static constexpr int kBackgroundTag = 111;

  // The sizes and pictures of one kind of button.
  struct Layout {
    double width;
    double height;
    const char* backgroundImage;
    platform::ui::Rect titleFrame;
    platform::ui::Rect smallLineFrame;
    double streakWidth;
    // Where the top and the bottom streak run.
    double headY;
    double bottomY;
    // Whether the streaks stop being clipped once they have gone.
    bool unclipWhenDone;
  };

  const std::shared_ptr<platform::ui::ImageView>& background() const { return background_; }
  const std::shared_ptr<platform::ui::ImageView>& leftImage() const { return leftImage_; }
  const std::shared_ptr<platform::ui::ImageView>& imageBefore() const { return imageBefore_; }
  const std::shared_ptr<platform::ui::ImageView>& imageAfter() const { return imageAfter_; }
  const std::shared_ptr<platform::ui::Label>& rightLabel() const { return rightLabel_; }
  const std::shared_ptr<platform::ui::Label>& labelCan() const { return labelCan_; }
  const std::shared_ptr<platform::ui::View>& streakHolder() const { return streakHolder_; }
  const std::shared_ptr<platform::ui::ImageView>& headView() const { return headView_; }
  const std::shared_ptr<platform::ui::ImageView>& bottomView() const { return bottomView_; }
  const std::shared_ptr<platform::ui::Button>& button() const { return button_; }
  const std::shared_ptr<platform::Timer>& flashTimer() const { return flashTimer_; }
  int type() const { return type_; }
  bool isEndFlash() const { return isEndFlash_; }

  // One sweep of the streaks over `seconds`; once the flash is ended they go after it.
  void sweepStreaks(double seconds);
  // The pressed look: the background dimmed to 0.4, or back to 1.
  void selectAlpha();
  void resetAlpha();

 protected:
  StreakButtonView(const platform::ui::Rect& frame, const Layout& layout);

  // Makes the views; called once the view is owned by a shared pointer.
  void setup();
  // Clips and shows the streaks and shows the two blink images instead of the icon.
  void showEffects();

  platform::ui::Rect headStart() const;
  platform::ui::Rect bottomStart() const;

  Layout layout_;
  std::shared_ptr<platform::ui::ImageView> background_;
  std::shared_ptr<platform::ui::ImageView> leftImage_;
  std::shared_ptr<platform::ui::ImageView> imageBefore_;
  std::shared_ptr<platform::ui::ImageView> imageAfter_;
  std::shared_ptr<platform::ui::Label> rightLabel_;
  std::shared_ptr<platform::ui::Label> labelCan_;
  std::shared_ptr<platform::ui::View> streakHolder_;
  std::shared_ptr<platform::ui::ImageView> headView_;
  std::shared_ptr<platform::ui::ImageView> bottomView_;
  std::shared_ptr<platform::ui::Button> button_;
  std::shared_ptr<platform::Timer> flashTimer_;
  int type_ = 0;
  bool isEndFlash_ = false;
};

}  // namespace tidora
