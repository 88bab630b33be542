/*
 * Puts both pages side by side in a paging scroll view and moves the whole overlay on and off its
 * parent. The guide is the delegate of the scroll view and of page two, so a long pull and a tap
 * on the action button both end in its removal from the superview, which gives up the parent's
 * hold on it. The question page is laid over the scroll view as a further subview of the guide.
 */
#include "src/clean/BoostNowGuideView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"

namespace tidora {

using platform::ui::Rect;
using platform::ui::ViewAnimation;

namespace {

void moveTo(platform::ui::View& view, double x) {
  Rect frame = view.frame();
  frame.origin.x = x;
  view.setFrame(frame);
}

}  // namespace

std::shared_ptr<BoostNowGuideView> BoostNowGuideView::showGuide(platform::ui::View& parent) {
  // Starts at x 320, just off the right edge of a parent 320 wide.
  auto guide = create(Rect::make(320, 0, 320, parent.frame().size.height));
  parent.addSubview(guide);
  // The slide keeps the guide until it stands; from then on the parent alone does.
  ViewAnimation::animateWithDuration(
      kSlideSeconds, [&guide] { moveTo(*guide, 0); }, [guide](bool) {});
  return guide;
}

std::shared_ptr<BoostNowGuideView> BoostNowGuideView::create(const Rect& frame) {
  auto guide = std::make_shared<BoostNowGuideView>(Token{}, frame);
  guide->setup();
  return guide;
}

BoostNowGuideView::BoostNowGuideView(Token, const Rect& frame) : View(frame) {}

BoostNowGuideView::~BoostNowGuideView() {
  // Drops a removal still pending from userPressedSetupBoostNow, which was scheduled with this
  // guide as its target.
  platform::cancelPerformRequests(this);
  // Someone else may still hold the page, so its timer is stopped here and not left to the page's
  // destructor. leftView_ is null if setup never ran.
  if (leftView_) leftView_->stopFlashingTimer();
}

std::weak_ptr<BoostNowGuideView> BoostNowGuideView::weakSelf() {
  return std::static_pointer_cast<BoostNowGuideView>(shared_from_this());
}

void BoostNowGuideView::setup() {
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  scrollView_ = std::make_shared<platform::ui::ScrollView>(bounds());
  scrollView_->setContentSize({2 * w, h});
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  // A strong pointer for this call only; both delegates are handed over as weak ones, so the
  // guide's children do not keep it alive.
  const auto self = std::static_pointer_cast<BoostNowGuideView>(shared_from_this());
  scrollView_->setDelegate(std::weak_ptr<platform::ui::ScrollViewDelegate>(self));
  addSubview(scrollView_);

  leftView_ = BoostNowGuideOneView::create(Rect::make(0, 0, w, h));
  scrollView_->addSubview(leftView_);
  rightView_ = BoostNowGuideTwoView::create(Rect::make(w, 0, w, h));
  rightView_->setDelegate(std::weak_ptr<BoostNowGuideTwoViewDelegate>(self));
  scrollView_->addSubview(rightView_);

  // The callback is weak so that listening does not keep the guide alive.
  questionObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      BoostNowGuideTwoView::kShowQuestionNotification, nullptr,
      [weak = weakSelf()](const platform::Notification&) {
        if (auto guide = weak.lock()) guide->showQuestionView();
      });
}

void BoostNowGuideView::scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool) {
  // At rest the offset is 0 on page one and 320 on page two. The limits are strict: -50 stays and
  // -51 leaves, 370 stays and 371 leaves.
  const double x = scrollView.contentOffset().x;
  if (x < -kDismissPull) {
    slideOutTo(320);
  } else if (x > 320 + kDismissPull) {
    slideOutTo(-320);
  }
}

void BoostNowGuideView::slideOutTo(double x) {
  ViewAnimation::animateWithDuration(
      kSlideSeconds, [this, x] { moveTo(*this, x); },
      [weak = weakSelf()](bool) {
        if (auto guide = weak.lock()) guide->removeFromSuperview();
      });
}

void BoostNowGuideView::userPressedSetupBoostNow() {
  platform::performAfterDelay(this, kRemoveAfterSetupSeconds, [weak = weakSelf()] {
    if (auto guide = weak.lock()) guide->removeFromSuperview();
  });
}

void BoostNowGuideView::showQuestionView() {
  auto page =
      BoostNowGuideTroubleshooterView::create(Rect::make(320, 0, 320, bounds().size.height));
  addSubview(page);
  // Kept weakly, as the subview list owns the page. Another call adds another page, and this then
  // points to the newest.
  questionView_ = page;
  ViewAnimation::animateWithDuration(kSlideSeconds, [&page] { moveTo(*page, 0); });
}

}  // namespace tidora
