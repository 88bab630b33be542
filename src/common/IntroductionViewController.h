// The feature introduction: a modal, horizontally paged set of full-screen pages, one per main
// function, each with its picture, title and description, and a close button on the last page.
// The settings screen presents it. While the storage-clean module is shown (remote switch
// "i.s.c") it has two pages, storage clean then memory boost, with a row of page dots; without
// the module it has the memory-boost page alone, under the agreement's wording of its title.
//
// Pages are laid out for the 320-point-wide screen; a 4-inch screen (common::isIphone5orTouch5)
// puts the picture and the bottom controls lower.
//
// Make with create(), which loads the view at once, so the pages follow the switch as it stands
// then. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace tidora {

class IntroductionViewController final : public platform::ui::ViewController,
                                         public platform::ui::ScrollViewDelegate {
 public:
  static constexpr char kPageName[] = "/NewFeatureIntroductionPage";
  static constexpr double kPageWidth = 320;

  // On page 0, its view (0, 0, screen width, screen height) built.
  static std::shared_ptr<IntroductionViewController> create();

  // The page view, as the screen appears.
  void viewWillAppear(bool animated) override;
  // Builds the scroll view with one page per entry of initImageNameArray(), the close button
  // and, with more than one page, the page control.
  void viewDidLoad() override;

  // The remote switch "i.s.c".
  static bool isShowClearModule();
  // The picture of each page, in page order.
  static std::vector<std::string> initImageNameArray();
  // The localized title and description of page `type`; nullopt for a page the introduction
  // does not have.
  static std::optional<std::string> getBigLabelTitleWithType(int type);
  static std::optional<std::string> getSmallLabelWithType(int type);

  // Page tracking: when the scroll comes to rest, the page under its offset (when it is one of
  // the pages) becomes the stored page and the lit dot; while it moves, the dots stay on the
  // stored page.
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

  // Dismisses the introduction, animated.
  void onClickCloseIntroduce();

  // What the screen shows (tests and the gallery).
  int touchedPosition() const { return touchedPosition_; }
  const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
  // Null with a single page.
  const std::shared_ptr<platform::ui::PageControl>& pageControl() const { return pageControl_; }
  const std::shared_ptr<platform::ui::Button>& closeButton() const { return closeButton_; }
  // The page views, in order.
  const std::vector<std::shared_ptr<platform::ui::View>>& pages() const { return pages_; }

 private:
  struct Passkey {};

 public:
  explicit IntroductionViewController(Passkey) {}

 private:
  std::shared_ptr<platform::ui::View> makePage(int index, double height);
  void getPageControl();

  std::shared_ptr<platform::ui::ScrollView> scrollView_;
  std::vector<std::string> imageNameArray_;
  std::vector<std::shared_ptr<platform::ui::View>> pages_;
  std::shared_ptr<platform::ui::PageControl> pageControl_;
  std::shared_ptr<platform::ui::Button> closeButton_;
  int touchedPosition_ = 0;
};

}  // namespace tidora
