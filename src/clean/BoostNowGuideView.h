// The shortcut guide: a two-page overlay that explains the quick boost and lets the user install
// its home-screen shortcut, whose profile comes from the maker's service host and opens
// "vantrel-ktidora://boostnow". It slides in over a navigation controller's view; pulling page
// one more than 50 points to the right, or page two more than 50 points to the left, slides it
// out that way. The action button with a network removes it half a second later. The question
// link's notification brings the question page over every guide that exists.
//
// Show it with BoostNowGuideView::showGuide: the view it covers then holds it. Delayed calls and
// animation completions hold the guide weakly, except the slide in, which keeps it until it
// stands. Main thread only.
#pragma once

#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "src/clean/BoostNowGuidePages.h"
#include "src/clean/BoostNowGuideTroubleshooterView.h"

namespace tidora {

class BoostNowGuideView : public platform::ui::View,
                          public platform::ui::ScrollViewDelegate,
                          public BoostNowGuideTwoViewDelegate {
 public:
  static constexpr double kSlideSeconds = 0.5;
  // How far past either end a page must be pulled to dismiss the guide.
  static constexpr double kDismissPull = 50;
  // How long the guide stays after the action button.
  static constexpr double kRemoveAfterSetupSeconds = 0.5;

  // A guide the height of `parent`, slid in from the right over 0.5 s; answers it (the parent
  // holds it).
  static std::shared_ptr<BoostNowGuideView> showGuide(platform::ui::View& parent);
  // The guide with its paged scroll view and both pages, listening for the question page.
  static std::shared_ptr<BoostNowGuideView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  BoostNowGuideView(Token, const platform::ui::Rect& frame);
  ~BoostNowGuideView() override;

  const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<BoostNowGuideOneView>& leftView() const { return leftView_; }
  const std::shared_ptr<BoostNowGuideTwoView>& rightView() const { return rightView_; }
  // The question page last shown, while it exists.
  std::shared_ptr<BoostNowGuideTroubleshooterView> questionView() const {
    return questionView_.lock();
  }

  // A pull beyond either end by more than 50 points slides the guide out that way and removes
  // it; anything less springs back.
  void scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool willDecelerate) override;
  // Removes the guide 0.5 s later.
  void userPressedSetupBoostNow() override;
  // Slides a new question page in from the right over 0.5 s.
  void showQuestionView();

 private:
  void setup();
  std::weak_ptr<BoostNowGuideView> weakSelf();
  void slideOutTo(double x);

  std::shared_ptr<platform::ui::ScrollView> scrollView_;
  std::shared_ptr<BoostNowGuideOneView> leftView_;
  std::shared_ptr<BoostNowGuideTwoView> rightView_;
  std::weak_ptr<BoostNowGuideTroubleshooterView> questionView_;
  platform::ObserverToken questionObserver_;
};

}  // namespace tidora
