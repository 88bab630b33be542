/*
 * Runs a view that picks one image to draw: a flip-book frame, a highlighted alternative or the
 * plain image. A non-null timer_ is what marks the flip-book as playing, so starting, stopping and
 * restarting all go through that pointer together with frameIndex_. A picture loaded from a URL
 * arrives through the delegate callback and becomes the plain image, so it stays hidden while a
 * flip-book plays.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/ui/Image.h"

namespace platform::ui {

ImageView::ImageView(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

// The size is read in the initializer, before the body moves the pointer away.
ImageView::ImageView(std::shared_ptr<Image> image)
    : ImageView(Rect{Point{}, image ? image->size() : Size{}}) {
  image_ = std::move(image);
}

ImageView::~ImageView() {
  if (timer_) timer_->invalidate();
  cancelCurrentImageLoad();
}

// Cancelling comes first so that an earlier URL's picture cannot replace the new one. The
// placeholder goes in before the request, because an image already in memory arrives during the
// call and would otherwise be overwritten.
void ImageView::setImageWithURL(std::string_view url, std::shared_ptr<Image> placeholder) {
  cancelCurrentImageLoad();
  setImage(std::move(placeholder));
  if (url.empty()) return;
  askedForURL_ = true;
  // A view is shared_from_this of its View base; the cast keeps the same owner.
  WebImageManager::sharedManager().downloadWithURL(
      url, std::static_pointer_cast<ImageView>(shared_from_this()));
}

void ImageView::cancelCurrentImageLoad() {
  if (askedForURL_) WebImageManager::sharedManager().cancelForDelegate(this);
}

void ImageView::webImageManagerDidFinishWithImage(WebImageManager& manager,
                                                  const std::shared_ptr<Image>& image) {
  setImage(image);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
  highlightedImage_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

// A running timer keeps its old interval and index, so new images need a restart: 0.3 s over 3
// frames is 0.1 s each, over 6 only 0.05 s.
void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images) {
  animationImages_ = std::move(images);
  if (!isAnimating()) return;
  if (animationImages_.empty()) {
    stopAnimating();
  } else {
    startAnimating();
  }
}

void ImageView::setAnimationDuration(double seconds) {
  animationDuration_ = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0;
}

void ImageView::setAnimationRepeatCount(int count) {
  animationRepeatCount_ = std::max(count, 0);
}

double ImageView::frameTime() const {
  const double frames = static_cast<double>(animationImages_.size());
  return animationDuration_ > 0 ? animationDuration_ / frames : 1.0 / 30;
}

void ImageView::startAnimating() {
  if (animationImages_.empty()) return;
  if (timer_) timer_->invalidate();
  frameIndex_ = 0;
  passesDone_ = 0;
  // The callback holds the view weakly, since the view owns the timer and a strong pointer would
  // keep both alive.
  std::weak_ptr<View> weak = weak_from_this();
  timer_ = Timer::scheduled(frameTime(), true, [weak] {
    if (auto self = weak.lock()) static_cast<ImageView&>(*self).advanceFrame();
  });
  setNeedsDisplay();
}

void ImageView::stopAnimating() {
  if (!timer_) return;
  timer_->invalidate();
  timer_.reset();
  frameIndex_ = 0;
  setNeedsDisplay();
}

void ImageView::advanceFrame() {
  if (animationImages_.empty()) {
    stopAnimating();
    return;
  }
  ++frameIndex_;
  if (frameIndex_ >= animationImages_.size()) {
    ++passesDone_;
    // With 3 frames and a count of 2, the third tick ends pass one and the sixth stops, so the
    // last frame gets its full time.
    if (animationRepeatCount_ > 0 && passesDone_ >= animationRepeatCount_) {
      stopAnimating();
      return;
    }
    frameIndex_ = 0;
  }
  setNeedsDisplay();
}

std::shared_ptr<Image> ImageView::currentImage() const {
  if (timer_ && frameIndex_ < animationImages_.size()) return animationImages_[frameIndex_];
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

Size ImageView::sizeThatFits(Size size) const {
  return image_ ? image_->size() : bounds().size;
}

}  // namespace platform::ui
