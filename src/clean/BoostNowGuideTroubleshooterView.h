// The shortcut guide's question page: what to do when the shortcut does not install. It slides
// in over the guide when page two's question link is tapped and slides out again with its back
// button or a swipe to the right.
//
// Create with BoostNowGuideTroubleshooterView::create; the guide holds it. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace tidora {

class BoostNowGuideTroubleshooterView : public platform::ui::View {
 public:
  static constexpr double kSlideSeconds = 0.5;

  static std::shared_ptr<BoostNowGuideTroubleshooterView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  BoostNowGuideTroubleshooterView(Token, const platform::ui::Rect& frame);

  const std::shared_ptr<platform::ui::Button>& backButton() const { return backButton_; }
  const std::shared_ptr<platform::ui::TextView>& answerView() const { return answerView_; }

  // Slides the page out to the right over 0.5 s, then takes it out of its superview.
  void goBack();

 private:
  void setup();

  std::shared_ptr<platform::ui::Button> backButton_;
  std::shared_ptr<platform::ui::TextView> answerView_;
};

}  // namespace tidora
