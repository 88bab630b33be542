// A push button: per-state title, title colour, title shadow colour, image and background image,
// shown through three subviews it owns (a background image view at the back, the image view and
// the title label), laid out in the bounds less contentEdgeInsets by the content alignments, with
// titleEdgeInsets and imageEdgeInsets nudging each part. A value set for one state is used for
// every state that has none of its own (the normal state's value is the fallback), e.g. a button
// with only a normal title shows it while highlighted too.
//
// Identities held by std::shared_ptr (Button::buttonWithType or std::make_shared). Main thread
// only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform::ui {

class Image;

enum class ButtonType { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
 public:
  explicit Button(const Rect& frame = Rect{}, ButtonType type = ButtonType::Custom);

  // A button of `type` with an empty frame.
  static std::shared_ptr<Button> buttonWithType(ButtonType type);

  ButtonType buttonType() const { return type_; }

  // ---- Per-state content (set for one state, e.g. kControlStateHighlighted) ----

  void setTitle(std::optional<std::string> title, ControlState state);
  void setTitleColor(std::optional<Color> color, ControlState state);
  void setTitleShadowColor(std::optional<Color> color, ControlState state);
  void setImage(std::shared_ptr<Image> image, ControlState state);
  void setBackgroundImage(std::shared_ptr<Image> image, ControlState state);

  // What shows in `state`: its own value, else the normal state's (nullopt / null when neither is
  // set). A rounded-rect button has a blue normal title colour and a custom one a white one.
  std::optional<std::string> titleForState(ControlState state) const;
  std::optional<Color> titleColorForState(ControlState state) const;
  std::optional<Color> titleShadowColorForState(ControlState state) const;
  std::shared_ptr<Image> imageForState(ControlState state) const;
  std::shared_ptr<Image> backgroundImageForState(ControlState state) const;

  // The same for the current state().
  std::optional<std::string> currentTitle() const { return titleForState(state()); }
  std::optional<Color> currentTitleColor() const { return titleColorForState(state()); }
  std::optional<Color> currentTitleShadowColor() const { return titleShadowColorForState(state()); }
  std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
  std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

  // The subviews that show the content; they belong to the button (screens set the label's font,
  // alignment or line breaking through them). Hidden while they have nothing to show.
  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<ImageView>& backgroundImageView() const { return backgroundView_; }

  EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
  void setContentEdgeInsets(EdgeInsets insets);
  EdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
  void setTitleEdgeInsets(EdgeInsets insets);
  EdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
  void setImageEdgeInsets(EdgeInsets insets);

  // Drawing flags, stored for the renderer: darken the image while highlighted or disabled when
  // no image is set for that state (both true by default), glow on touch (false).
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsImageWhenHighlighted_ = adjusts; }
  bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
  void setAdjustsImageWhenDisabled(bool adjusts) { adjustsImageWhenDisabled_ = adjusts; }
  bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
  void setShowsTouchWhenHighlighted(bool shows) { showsTouchWhenHighlighted_ = shows; }
  bool reversesTitleShadowWhenHighlighted() const { return reversesTitleShadow_; }
  void setReversesTitleShadowWhenHighlighted(bool reverses) { reversesTitleShadow_ = reverses; }

  // Where the parts go in the bounds (the same rectangles layoutSubviews gives the subviews).
  Rect contentRectForBounds(const Rect& bounds) const;
  Rect titleRectForContentRect(const Rect& contentRect) const;
  Rect imageRectForContentRect(const Rect& contentRect) const;

  void setEnabled(bool enabled) override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;

  // Content insets plus the image and the one-line title side by side.
  Size sizeThatFits(Size size) const override;
  void layoutSubviews() override;

 private:
  struct StateContent {
    std::optional<std::string> title;
    std::optional<Color> titleColor;
    std::optional<Color> titleShadowColor;
    std::shared_ptr<Image> image;
    std::shared_ptr<Image> backgroundImage;
  };
  // `field` of `state`'s content, else of the normal state's.
  template <typename T>
  T lookup(T StateContent::*field, ControlState state) const;
  // Puts the current state's content into the subviews.
  void refreshContent();
  // The image and title rectangles for a content rectangle: side by side (image first), placed by
  // the content alignments, then moved by their edge insets.
  void layoutParts(const Rect& contentRect, Rect* imageRect, Rect* titleRect) const;

  ButtonType type_;
  std::map<ControlState, StateContent> content_;
  std::shared_ptr<ImageView> backgroundView_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<Label> titleLabel_;
  EdgeInsets contentEdgeInsets_;
  EdgeInsets titleEdgeInsets_;
  EdgeInsets imageEdgeInsets_;
  bool adjustsImageWhenHighlighted_ = true;
  bool adjustsImageWhenDisabled_ = true;
  bool showsTouchWhenHighlighted_ = false;
  bool reversesTitleShadow_ = false;
};

}  // namespace platform::ui
