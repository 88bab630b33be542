// A full-screen preview of a picture: it grows out of the rectangle the picture stood in, covers
// the key window with the status bar hidden, and shrinks back into that rectangle on any touch,
// after which the share page's text box is told to take the focus again
// ("wiplexa_share_page_textview_get_focus"). One shared preview lives from first use to the end
// of the process; the rectangle of the running preview is kept class-wide.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Geometry.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {
class Image;
class ImageView;
}  // namespace platform::ui

namespace tidora {

class WPLXPreview : public platform::ui::ScrollView, public platform::ui::ScrollViewDelegate {
 public:
  // Posted on the default centre, without object, when a hide has ended.
  static constexpr std::string_view kTextViewGetFocusNotification =
      "wiplexa_share_page_textview_get_focus";
  // The names of the two animations, as their callbacks hear them.
  static constexpr std::string_view kShowAnimation = "ShowPreview";
  static constexpr std::string_view kHideAnimation = "HidePreview";
  // How long either takes; the curve is linear.
  static constexpr double kAnimationDuration = 0.3;

  // The preview, made on first use over the whole screen at (0, 0), taking touches and resizing
  // its subviews with it.
  static const std::shared_ptr<WPLXPreview>& sharedInstance();

  // A preview of `frame` holding an image view of the same frame (scale to fill), itself its
  // scroll view's delegate.
  static std::shared_ptr<WPLXPreview> initWithFrame(const platform::ui::Rect& frame);

  // Puts the shared preview on the key window (nowhere without one) showing `image` (null shows
  // none), placed on `start` with its image view filling it, remembers `start`, and grows it to
  // the whole screen (kShowAnimation). When the growth ends the status bar is hidden.
  static void showPreview(std::shared_ptr<platform::ui::Image> image,
                          const platform::ui::Rect& start);
  // Shrinks the preview back into the remembered rectangle (kHideAnimation): the status bar
  // shows as it starts; when it ends the preview leaves the window and
  // kTextViewGetFocusNotification is posted. A show or hide that a later one cuts short never
  // ends that way: only the latest does.
  void hidePreview();

  const std::shared_ptr<platform::ui::ImageView>& imageView() const { return imageView_; }

  std::shared_ptr<platform::ui::View> viewForZoomingInScrollView(
      platform::ui::ScrollView& scrollView) override;
  // Every touch that ends hides the preview.
  void touchesEnded(const platform::ui::TouchSet& touches,
                    const platform::ui::Event& event) override;

  // The callbacks of the two animations (by name; other names do nothing).
  void animationDidStart(const std::string& animationId, void* context);
  void animationDidStop(const std::string& animationId, bool finished, void* context);

  // The rectangle the running preview grew from (zero before any).
  static platform::ui::Rect startRect();

 protected:
  explicit WPLXPreview(const platform::ui::Rect& frame);

 private:
  // Opens a named animation block with this preview's callbacks.
  void beginAnimation(std::string_view name);

  std::shared_ptr<platform::ui::ImageView> imageView_;
  // Counts the animations begun; the stop of any but the latest is not acted on.
  unsigned animationGeneration_ = 0;
};

}  // namespace tidora
