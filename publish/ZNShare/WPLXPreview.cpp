/*
 * Animates the shared preview between a remembered start rectangle and the whole screen. Show and
 * hide both open a block through beginAnimation, set the final frames and commit; the status bar,
 * the removal from the window and the focus notification then follow from the animation callbacks.
 * A counter raised with each block lets a stop callback tell whether a later show or hide has
 * overtaken it.
 */
#include "publish/ZNShare/WPLXPreview.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/UIScreen+ZNExtension.h"

namespace tidora {

using platform::ui::Rect;
using platform::ui::ViewAnimation;

namespace {

// One rectangle for the whole class: showPreview writes it and hidePreview reads it, whichever
// preview is hiding.
Rect& keptStartRect() {
  static Rect rect;
  return rect;
}

Rect fullScreen() {
  return Rect::make(0, 0, UIScreenZN::screenWidth(), UIScreenZN::screenHeight());
}

}  // namespace

// The image view takes `frame` with its origin, so (10, 20, 100, 50) also puts it at (10, 20)
// inside the preview until a show or hide moves it to (0, 0).
WPLXPreview::WPLXPreview(const Rect& frame)
    : ScrollView(frame), imageView_(std::make_shared<platform::ui::ImageView>(frame)) {
  imageView_->setContentMode(platform::ui::ContentMode::ScaleToFill);
  addSubview(imageView_);
}

std::shared_ptr<WPLXPreview> WPLXPreview::initWithFrame(const Rect& frame) {
  std::shared_ptr<WPLXPreview> preview(new WPLXPreview(frame));
  // Has to wait until a shared_ptr owns the preview, so the constructor cannot do it.
  preview->setDelegate(preview);
  return preview;
}

const std::shared_ptr<WPLXPreview>& WPLXPreview::sharedInstance() {
  static const std::shared_ptr<WPLXPreview> preview = [] {
    auto made = initWithFrame(fullScreen());
    made->setUserInteractionEnabled(true);
    made->setAutoresizesSubviews(true);
    return made;
  }();
  return preview;
}

Rect WPLXPreview::startRect() {
  return keptStartRect();
}

void WPLXPreview::showPreview(std::shared_ptr<platform::ui::Image> image, const Rect& start) {
  const auto& preview = sharedInstance();
  if (auto window = platform::ui::Window::keyWindow()) window->addSubview(preview);
  preview->imageView_->setImage(std::move(image));
  // Set before the block opens, so the preview jumps to `start` at once and the growth begins from
  // there.
  preview->setFrame(start);
  preview->imageView_->setFrame(Rect::make(0, 0, start.width(), start.height()));
  keptStartRect() = start;

  preview->beginAnimation(kShowAnimation);
  const Rect screen = fullScreen();
  preview->setFrame(screen);
  // The image view's frame is relative to the preview, hence the zero origin: a start of (40, 100,
  // 80, 60) gives it (0, 0, 80, 60).
  preview->imageView_->setFrame(Rect::make(0, 0, screen.width(), screen.height()));
  ViewAnimation::commitAnimations();
}

void WPLXPreview::hidePreview() {
  beginAnimation(kHideAnimation);
  const Rect start = keptStartRect();
  setFrame(start);
  imageView_->setFrame(Rect::make(0, 0, start.width(), start.height()));
  ViewAnimation::commitAnimations();
}

// Leaves the block open: the caller sets the final frames and must then call commitAnimations.
void WPLXPreview::beginAnimation(std::string_view name) {
  ViewAnimation::beginAnimations(std::string(name));
  ViewAnimation::setAnimationDuration(kAnimationDuration);
  ViewAnimation::setAnimationCurve(platform::ui::AnimationCurve::Linear);
  // The shared preview outlives every animation; a preview of its own is kept by the block.
  auto self = std::static_pointer_cast<WPLXPreview>(shared_from_this());
  // Not tied to the generation, unlike the stop callback below.
  ViewAnimation::setAnimationWillStartSelector(
      [self](const std::string& id, void* context) { self->animationDidStart(id, context); });
  // Only the latest animation ends the preview's show or hide: one that a later show or hide
  // cut short has been overtaken (a show stopped by a hide must not hide the status bar, a hide
  // stopped by another hide must not take the preview away and give the focus back twice).
  const unsigned generation = ++animationGeneration_;
  ViewAnimation::setAnimationDidStopSelector(
      [self, generation](const std::string& id, bool finished, void* context) {
        // If a show takes generation 1 and a hide follows as 2, the show's stop compares 1 with 2
        // and does nothing.
        if (self->animationGeneration_ == generation) self->animationDidStop(id, finished, context);
      });
}

void WPLXPreview::animationDidStart(const std::string& animationId, void* /*context*/) {
  if (animationId == kHideAnimation) platform::ui::Application::shared().setStatusBarHidden(false);
}

// `finished` is ignored because beginAnimation's callback has already dropped the stops of
// overtaken animations.
void WPLXPreview::animationDidStop(const std::string& animationId, bool /*finished*/,
                                   void* /*context*/) {
  if (animationId == kShowAnimation) {
    platform::ui::Application::shared().setStatusBarHidden(true);
  } else if (animationId == kHideAnimation) {
    // Removed before the post, so listeners find the preview already off its superview.
    removeFromSuperview();
    platform::NotificationCenter::defaultCenter().post(std::string(kTextViewGetFocusNotification));
  }
}

std::shared_ptr<platform::ui::View> WPLXPreview::viewForZoomingInScrollView(
    platform::ui::ScrollView& /*scrollView*/) {
  return imageView_;
}

void WPLXPreview::touchesEnded(const platform::ui::TouchSet& touches,
                               const platform::ui::Event& event) {
  ScrollView::touchesEnded(touches, event);
  hidePreview();
}

}  // namespace tidora
