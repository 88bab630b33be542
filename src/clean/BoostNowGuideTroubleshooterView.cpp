/*
 * Builds the question page from a background, a back button, a title and the answer text, and
 * slides it away again. The button and the swipe run the same closure, which ends in goBack; that
 * moves the page off to the right and removes it when the animation completes. The page does not
 * bring itself in: its creator adds it to a view and animates it into place.
 */
#include "src/clean/BoostNowGuideTroubleshooterView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "publish/ZNCommon/common.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::Rect;

std::shared_ptr<BoostNowGuideTroubleshooterView> BoostNowGuideTroubleshooterView::create(
    const Rect& frame) {
  auto page = std::make_shared<BoostNowGuideTroubleshooterView>(Token{}, frame);
  // Run only after make_shared, because setup calls shared_from_this.
  page->setup();
  return page;
}

BoostNowGuideTroubleshooterView::BoostNowGuideTroubleshooterView(Token, const Rect& frame)
    : View(frame) {}

void BoostNowGuideTroubleshooterView::setup() {
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  auto background = std::make_shared<platform::ui::ImageView>(Rect::make(0, 0, w, h));
  background->setImage(Image::namedOrMissing("boostNowBg.png"));
  addSubview(background);

  std::weak_ptr<BoostNowGuideTroubleshooterView> weak =
      std::static_pointer_cast<BoostNowGuideTroubleshooterView>(shared_from_this());
  // Both handlers get a copy. The page owns the button and the recognizer, so a strong pointer
  // here would keep the page alive through its own children.
  const auto back = [weak] {
    if (auto self = weak.lock()) self->goBack();
  };
  backButton_ = std::make_shared<platform::ui::Button>(Rect::make(10, 30, 32, 32));
  backButton_->setImage(Image::namedOrMissing("fsBack.png"), platform::ui::kControlStateNormal);
  backButton_->setImage(Image::namedOrMissing("fsBackPressed.png"),
                        platform::ui::kControlStateHighlighted);
  backButton_->addTarget(
      this, [back](platform::ui::Control&) { back(); }, platform::ui::kControlEventTouchUpInside);
  addSubview(backButton_);

  auto title = std::make_shared<platform::ui::Label>(Rect::make(50, 30, 220, 32));
  title->setText(platform::Bundle::main().localizedString("boost_guide_question_view_title"));
  title->setTextAlignment(platform::ui::TextAlign::Center);
  title->setTextColor(Color::white());
  title->setFont(Font::systemFontOfSize(18));
  title->setBackgroundColor(Color::clear());
  addSubview(title);

  // Starts 8 points below the header row, which ends at 62, and reaches the page's bottom: 498
  // high when h is 568.
  answerView_ = std::make_shared<platform::ui::TextView>(Rect::make(10, 70, 300, h - 70));
  answerView_->setText(platform::Bundle::main().localizedString("setting_boost_guide_answer_text"));
  answerView_->setFont(Font::systemFontOfSize(common::isIphone5orTouch5() ? 16 : 14));
  answerView_->setTextColor(Color::white());
  answerView_->setBackgroundColor(Color::clear());
  // With interaction off the text cannot be scrolled, so the answer has to fit its box at either
  // font size. Swipes that start on the text go to the page's recognizer.
  answerView_->setUserInteractionEnabled(false);
  addSubview(answerView_);

  // No direction is set, so the recognizer's default applies, a swipe to the right.
  addGestureRecognizer(std::make_shared<platform::ui::SwipeGestureRecognizer>(
      [back](platform::ui::GestureRecognizer&) { back(); }));
}

void BoostNowGuideTroubleshooterView::goBack() {
  std::weak_ptr<BoostNowGuideTroubleshooterView> weak =
      std::static_pointer_cast<BoostNowGuideTroubleshooterView>(shared_from_this());
  platform::ui::ViewAnimation::animateWithDuration(
      kSlideSeconds,
      [this] {
        Rect frame = this->frame();
        // 320 is the width the guide gives the page, so this puts it just beyond the right edge.
        frame.origin.x = 320;
        setFrame(frame);
      },
      [weak](bool) {
        // The completion runs later, when the page may be gone already, hence the weak pointer;
        // the block above runs during the call and can use this.
        if (auto self = weak.lock()) self->removeFromSuperview();
      });
}

}  // namespace tidora
