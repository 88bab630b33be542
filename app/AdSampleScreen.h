// A main screen as the ad strip sees it, for the ads command and the gallery: under a navigation
// bar, the memory screen's green above a bottom panel, with the strip sliding in right above the
// panel and the panel brought in front of it, as the app's main screens do. It notes whether its
// strip was shown.
#pragma once

#include <memory>

#include "src/common/BaseADViewController.h"

namespace platform::ui {
class Label;
class Window;
}

namespace tidora::app {

class AdSampleScreen : public BaseADViewController {
 public:
  // A sample screen at the root of a navigation controller, which `window` shows.
  static std::shared_ptr<AdSampleScreen> showIn(platform::ui::Window& window);

  void loadView() override;
  void viewDidLoad() override;
  void adViewWillShow(kADView& strip) override;

  bool shown() const { return shown_; }
  // The big line in the middle: the machine's memory in use.
  const std::shared_ptr<platform::ui::Label>& usedLabel() const { return usedLabel_; }
  const std::shared_ptr<platform::ui::View>& panel() const { return panel_; }

 private:
  void placeUsedLabel();

  std::shared_ptr<platform::ui::Label> usedLabel_;
  std::shared_ptr<platform::ui::View> panel_;
  bool shown_ = false;
};

}  // namespace tidora::app
