// A view that shows an image, a highlighted alternative, or a flip-book of images played on a
// run-loop timer, or a picture loaded from a URL through the shared WebImageManager. The renderer
// draws currentImage() in the bounds by the content mode. Takes no touches by default.
// Identities held by std::shared_ptr. Main thread only.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"
#include "platform/ui/WebImageManager.h"

namespace platform::ui {

class Image;

class ImageView : public View, public WebImageManagerDelegate {
 public:
  explicit ImageView(const Rect& frame = Rect{});
  // A view the size of `image` at (0, 0) (empty for a null image).
  explicit ImageView(std::shared_ptr<Image> image);
  ~ImageView() override;

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  // Shown instead of image() while highlighted, when set.
  const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

  // The flip-book. Changing the images while it plays restarts it from the first frame.
  const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
  void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
  // One pass through all the frames; 0 (the default) means 1/30 s per frame.
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double seconds);
  // Passes before it stops by itself; 0 (the default) plays until stopAnimating.
  int animationRepeatCount() const { return animationRepeatCount_; }
  void setAnimationRepeatCount(int count);

  // Shows the first frame at once and every next frame one frame time later on the main run
  // loop. Does nothing without animation images; restarts a running animation.
  void startAnimating();
  // Stops and shows image() again.
  void stopAnimating();
  bool isAnimating() const { return timer_ != nullptr; }
  // The frame showing while animating (0-based).
  size_t animationFrameIndex() const { return frameIndex_; }

  // What is drawn now: the current frame while animating, else the highlighted image while
  // highlighted (if any), else image(). May be null.
  std::shared_ptr<Image> currentImage() const;

  // Withdraws from the load this view waits for, shows `placeholder` (which may be null) and, for
  // a non-empty `url`, asks the shared WebImageManager for its image, which replaces the
  // placeholder when it comes: at once when it is in memory, else on a later turn of the main
  // loop. A failed load leaves the placeholder. The view must be held by a std::shared_ptr.
  void setImageWithURL(std::string_view url, std::shared_ptr<Image> placeholder);
  // Withdraws from the load this view waits for, if any; the image stays as it is.
  void cancelCurrentImageLoad();
  // Shows the loaded image.
  void webImageManagerDidFinishWithImage(WebImageManager& manager,
                                         const std::shared_ptr<Image>& image) override;

  // The image's size, or the current size without an image.
  Size sizeThatFits(Size size) const override;

 private:
  void advanceFrame();
  double frameTime() const;

  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> highlightedImage_;
  bool highlighted_ = false;
  std::vector<std::shared_ptr<Image>> animationImages_;
  double animationDuration_ = 0;
  int animationRepeatCount_ = 0;
  std::shared_ptr<Timer> timer_;
  size_t frameIndex_ = 0;
  int passesDone_ = 0;
  // True once the view has asked the manager for a URL, so that a view that never did leaves the
  // manager alone when it goes.
  bool askedForURL_ = false;
};

}  // namespace platform::ui
