// One tab of the bottom tab bar of the main screens: an icon over a title, in three looks
// (normal, highlighted while touched, selected for the current screen, which shows as the
// disabled tab), and a red badge over the icon: a round dot, or a bubble with a percentage. The
// memory tab also fades its icon and title to orange or red as memory fills, through a second
// icon and title kept behind the first ones.
//
// Create with BottomTabButton::create; the tab panel holds it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace tidora {

class BottomTabButton : public platform::ui::Button {
 public:
  // Badge kinds of setBadgeText.
  static constexpr int kBadgeRound = 0;
  static constexpr int kBadgeBubble = 1;

  // A plain button; the parts come with the setters below.
  static std::shared_ptr<BottomTabButton> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  BottomTabButton(Token, const platform::ui::Rect& frame);

  // The icon across the button's width at the rect's y and height (x and width are not used).
  void setIconFrame(const platform::ui::Rect& rect);
  // The title across the button's width at the rect's y and height, system font 10, centred.
  void setLabelText(const std::string& text, const platform::ui::Rect& labelFrame);
  void setNormalImageName(const std::string& name, const platform::ui::Color& color);
  void setHighlightedImageName(const std::string& name, const platform::ui::Color& color);
  void setSelectedImageName(const std::string& name, const platform::ui::Color& color);

  // Enabled shows the normal look, disabled the selected one.
  void setEnabled(bool enabled) override;
  // The normal look whatever the state.
  void resetToNormal();

  // While enabled: the highlighted look while touched, the normal one after.
  void touchesBegan(const platform::ui::TouchSet& touches,
                    const platform::ui::Event& event) override;
  void touchesEnded(const platform::ui::TouchSet& touches,
                    const platform::ui::Event& event) override;

  // Creates the badge, hidden: a bubble 23 x 18 at (icon x + 53, icon y) showing `text` with a
  // percent sign for a non-zero type, a dot 12 x 12 at (icon x + 55, icon y) for type 0. Call it
  // after setIconFrame.
  void setBadgeText(const std::string& text, int type);
  // Shows the badge (hide false; a non-empty `text` replaces the shown one, with a percent sign)
  // or fades a visible one out over 1 s into the icon's corner. Hiding a hidden badge changes
  // nothing visible. Nothing without a badge.
  void hideBadgeView(bool hide, const std::string& text = {});

  // Makes the second icon and title behind the first ones, once.
  void configChangeView();
  // The colour transitions of the memory tab over `seconds` (configChangeView first).
  void turnYellow(bool yellow, double seconds);
  void turnRed(bool red, double seconds);
  void turnRedWithTimeInterval(double seconds);
  void turnGreenWithTimeInterval(double seconds);

  const std::string& normalImage() const { return normalImage_; }
  const std::string& highlightedImage() const { return highlightedImage_; }
  const std::string& selectedImage() const { return selectedImage_; }
  const platform::ui::Color& normalColor() const { return normalColor_; }
  const platform::ui::Color& highlightedColor() const { return highlightedColor_; }
  const platform::ui::Color& selectedColor() const { return selectedColor_; }
  const std::shared_ptr<platform::ui::ImageView>& iconView() const { return iconView_; }
  const std::shared_ptr<platform::ui::Label>& textLabel() const { return textLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& badgeView() const { return badgeView_; }
  const std::shared_ptr<platform::ui::Label>& badgeLabel() const { return badgeLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& iconViewBg() const { return iconViewBg_; }
  const std::shared_ptr<platform::ui::Label>& textLabelBg() const { return textLabelBg_; }

 private:
  void showLook(const std::string& imageName, const platform::ui::Color& color);
  // "orange<X>" / "red<X>" of the selected image name X.
  std::string variant(const char* prefix) const;
  // The background icon orange and the background title the title's text in orange.
  void showOrangeBehind();
  // Fades icon and title out over half of `seconds`, applies `middle`, fades them back in.
  void fadeThrough(double seconds, std::function<void()> middle);

  std::string normalImage_;
  std::string highlightedImage_;
  std::string selectedImage_;
  platform::ui::Color normalColor_;
  platform::ui::Color highlightedColor_;
  platform::ui::Color selectedColor_;
  std::shared_ptr<platform::ui::ImageView> iconView_;
  std::shared_ptr<platform::ui::Label> textLabel_;
  std::shared_ptr<platform::ui::ImageView> badgeView_;
  std::shared_ptr<platform::ui::Label> badgeLabel_;
  std::shared_ptr<platform::ui::ImageView> iconViewBg_;
  std::shared_ptr<platform::ui::Label> textLabelBg_;
  // Counts the badge's show and hide calls, so that a fade-out ending after a later show leaves
  // the badge shown.
  uint64_t badgeChanges_ = 0;
};

}  // namespace tidora
