/*
 * Draws a tab button from an icon and a title, and gives them one of three stored looks depending
 * on the enabled state and on touches. The look setters just store names and colours; setEnabled,
 * resetToNormal and the touch handlers put them on the views through showLook. The badge is built
 * hidden, then shown or faded by hideBadgeView, which numbers its calls so that an outdated fade
 * cannot hide a badge shown since. The colour transitions change the opacity of the front icon and
 * title over an orange pair, which configChangeView has to create beforehand.
 */
#include "src/clean/BottomTabButton.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::ContentMode;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

namespace {

const Color kGreen = Color::rgb(6, 134, 73);
const Color kOrange = Color::rgb(246, 142, 18);
const Color kRed = Color::rgb(246, 77, 18);

std::shared_ptr<platform::ui::Image> image(const std::string& name) {
  return platform::ui::Image::namedOrMissing(name);
}

std::shared_ptr<Label> makeTitle(const Rect& frame) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(platform::ui::Font::systemFontOfSize(10));
  label->setTextAlignment(platform::ui::TextAlign::Center);
  label->setBackgroundColor(Color::clear());
  return label;
}

}  // namespace

std::shared_ptr<BottomTabButton> BottomTabButton::create(const Rect& frame) {
  // hideBadgeView calls shared_from_this, which needs the button to be owned by a shared_ptr.
  return std::make_shared<BottomTabButton>(Token{}, frame);
}

BottomTabButton::BottomTabButton(Token, const Rect& frame) : Button(frame) {}

void BottomTabButton::setIconFrame(const Rect& rect) {
  if (!iconView_) {
    iconView_ = std::make_shared<ImageView>();
    iconView_->setContentMode(ContentMode::Center);
    addSubview(iconView_);
  }
  // The view spans the whole button and the Center mode places the image in the middle, so icons
  // of different widths need no x of their own.
  iconView_->setFrame(Rect{{0, rect.origin.y}, {bounds().size.width, rect.size.height}});
}

void BottomTabButton::setLabelText(const std::string& text, const Rect& labelFrame) {
  const Rect frame{{0, labelFrame.origin.y}, {bounds().size.width, labelFrame.size.height}};
  if (!textLabel_) {
    textLabel_ = makeTitle(frame);
    addSubview(textLabel_);
  }
  textLabel_->setFrame(frame);
  textLabel_->setText(text);
}

void BottomTabButton::setNormalImageName(const std::string& name, const Color& color) {
  normalImage_ = name;
  normalColor_ = color;
}

void BottomTabButton::setHighlightedImageName(const std::string& name, const Color& color) {
  highlightedImage_ = name;
  highlightedColor_ = color;
}

void BottomTabButton::setSelectedImageName(const std::string& name, const Color& color) {
  selectedImage_ = name;
  selectedColor_ = color;
}

// Parts not created yet are skipped and not caught up later, so the icon and title must exist
// before the setEnabled call that gives them their first look.
void BottomTabButton::showLook(const std::string& imageName, const Color& color) {
  if (iconView_) iconView_->setImage(image(imageName));
  if (textLabel_) textLabel_->setTextColor(color);
}

void BottomTabButton::setEnabled(bool enabled) {
  Button::setEnabled(enabled);
  // The tab of the screen on show is the disabled one, and it wears the selected look.
  if (enabled) {
    showLook(normalImage_, normalColor_);
  } else {
    showLook(selectedImage_, selectedColor_);
  }
}

void BottomTabButton::resetToNormal() {
  showLook(normalImage_, normalColor_);
}

void BottomTabButton::touchesBegan(const platform::ui::TouchSet& touches,
                                   const platform::ui::Event& event) {
  Button::touchesBegan(touches, event);
  // A disabled tab wears the selected look, which a touch must not replace.
  if (isEnabled()) showLook(highlightedImage_, highlightedColor_);
}

void BottomTabButton::touchesEnded(const platform::ui::TouchSet& touches,
                                   const platform::ui::Event& event) {
  Button::touchesEnded(touches, event);
  // The state is read after the base call, so a button disabled during that call keeps the look
  // setEnabled gave it.
  if (isEnabled()) showLook(normalImage_, normalColor_);
}

// ---- Badge ----

void BottomTabButton::setBadgeText(const std::string& text, int type) {
  const Rect icon = iconView_ ? iconView_->frame() : Rect{};
  // A repeated call replaces the badge. The old one has to leave the view tree first, or both
  // would be drawn.
  if (badgeView_) badgeView_->removeFromSuperview();
  if (type != kBadgeRound) {
    badgeView_ = std::make_shared<ImageView>(image("bubble.png"));
    badgeView_->setFrame(Rect{{icon.origin.x + 53, icon.origin.y}, {23, 18}});
  } else {
    badgeView_ = std::make_shared<ImageView>(image("bubbleround.png"));
    badgeView_->setFrame(Rect{{icon.origin.x + 55, icon.origin.y}, {12, 12}});
  }
  badgeLabel_ = std::make_shared<Label>(Rect{{0, 0}, {23, 15}});
  badgeLabel_->setFont(platform::ui::Font::systemFontOfSize(8));
  badgeLabel_->setTextColor(Color::white());
  badgeLabel_->setTextAlignment(platform::ui::TextAlign::Center);
  badgeLabel_->setBackgroundColor(Color::clear());
  // The bubble turns "40" into "40%"; the dot takes the text unchanged.
  badgeLabel_->setText(type != kBadgeRound ? text + "%" : text);
  badgeView_->addSubview(badgeLabel_);
  badgeView_->setHidden(true);
  addSubview(badgeView_);
}

void BottomTabButton::hideBadgeView(bool hide, const std::string& text) {
  if (!badgeView_) return;
  const Rect icon = iconView_ ? iconView_->frame() : Rect{};
  // The fade below remembers this number. A later call raises the counter, and the older fade's
  // end then no longer matches it.
  const uint64_t change = ++badgeChanges_;
  if (!hide || badgeView_->isHidden()) {
    // A fade still running belongs to an earlier hide: it must neither show on screen nor hide
    // the badge when it ends.
    badgeView_->layer().removeAllAnimations();
    badgeLabel_->layer().removeAllAnimations();
    // The fade sets the zero-size frame as soon as it starts, so a badge shown again halfway
    // through is restored here too.
    if (badgeView_->frame().size.width == 0) {
      // Faded out before: back to the bubble's full size.
      badgeView_->setFrame(Rect{{icon.origin.x + 53, icon.origin.y}, {27, 17}});
      badgeLabel_->setFrame(Rect{{0, 0}, {23, 15}});
    }
    // An empty text leaves the label alone, which also keeps a percent sign off a dot shown
    // without text.
    if (!text.empty()) badgeLabel_->setText(text + "%");
    badgeView_->setAlpha(1);
    badgeView_->setHidden(hide);
    return;
  }
  // The weak pointer lets the button go away during the fade; the stop handler then does nothing.
  std::weak_ptr<BottomTabButton> weak =
      std::static_pointer_cast<BottomTabButton>(shared_from_this());
  ViewAnimation::beginAnimations("hideBadge");
  ViewAnimation::setAnimationDuration(1.0);
  // The badge is hidden at the end of the fade, since hiding it now would make it vanish at once.
  // A second hide during the fade comes through here again with a new number, so the later fade's
  // end does the hiding.
  ViewAnimation::setAnimationDidStopSelector([weak, change](const std::string&, bool, void*) {
    auto self = weak.lock();
    if (self && self->badgeChanges_ == change) self->badgeView_->setHidden(true);
  });
  badgeView_->setAlpha(0);
  // With the icon at (0, 6) the badge shrinks to a point at (66, 14).
  badgeView_->setFrame(Rect{{icon.origin.x + 66, icon.origin.y + 8}, {0, 0}});
  badgeLabel_->setFrame(badgeView_->bounds());
  ViewAnimation::commitAnimations();
}

// ---- Colour transitions ----

void BottomTabButton::configChangeView() {
  // Does nothing if the second pair exists or a front part is missing. The frames are copied once,
  // so a later setIconFrame or setLabelText moves just the front part.
  if (iconViewBg_ || !iconView_ || !textLabel_) return;
  iconViewBg_ = std::make_shared<ImageView>(iconView_->frame());
  iconViewBg_->setContentMode(ContentMode::Center);
  insertSubviewBelowSubview(iconViewBg_, iconView_);
  textLabelBg_ = makeTitle(textLabel_->frame());
  insertSubviewBelowSubview(textLabelBg_, textLabel_);
}

std::string BottomTabButton::variant(const char* prefix) const {
  // For "memBoostTabSelected.png" the prefix "red" gives "redmemBoostTabSelected.png".
  return prefix + selectedImage_;
}

void BottomTabButton::showOrangeBehind() {
  // The background icon and title are created together, so checking one covers both.
  if (!iconViewBg_) return;
  iconViewBg_->setImage(image(variant("orange")));
  textLabelBg_->setText(textLabel_->text());
  textLabelBg_->setTextColor(kOrange);
}

void BottomTabButton::turnYellow(bool yellow, double seconds) {
  if (!iconView_ || !textLabel_) return;
  iconView_->setImage(image(selectedImage_));
  showOrangeBehind();
  // The start opacity is set outside the animation, so the fade runs its full range whatever an
  // earlier transition left behind.
  const double from = yellow ? 1 : 0;
  iconView_->setAlpha(from);
  textLabel_->setAlpha(from);
  auto icon = iconView_;
  auto title = textLabel_;
  ViewAnimation::animateWithDuration(seconds, [icon, title, yellow] {
    // Fading the green front out uncovers the orange behind it; fading it in covers it again.
    icon->setAlpha(yellow ? 0 : 1);
    title->setAlpha(yellow ? 0 : 1);
  });
}

void BottomTabButton::turnRed(bool red, double seconds) {
  if (red) {
    turnRedWithTimeInterval(seconds);
  } else {
    turnGreenWithTimeInterval(seconds);
  }
}

// Both front views must exist; the callers check that. With 1 second, the fade out and the fade in
// take 0.5 each, and the swap falls between them, while the front is transparent and the orange
// pair shows.
void BottomTabButton::fadeThrough(double seconds, std::function<void()> middle) {
  auto icon = iconView_;
  auto title = textLabel_;
  ViewAnimation::animateWithDuration(
      seconds / 2,
      [icon, title] {
        icon->setAlpha(0);
        title->setAlpha(0);
      },
      [icon, title, seconds, middle = std::move(middle)](bool) {
        middle();
        ViewAnimation::animateWithDuration(seconds / 2, [icon, title] {
          icon->setAlpha(1);
          title->setAlpha(1);
        });
      });
}

void BottomTabButton::turnRedWithTimeInterval(double seconds) {
  if (!iconView_ || !textLabel_) return;
  // The start look is set explicitly, so the transition begins from green whatever was shown
  // before.
  iconView_->setImage(image(selectedImage_));
  textLabel_->setTextColor(kGreen);
  showOrangeBehind();
  auto icon = iconView_;
  auto title = textLabel_;
  // The name is worked out now, so changing the selected image during the fade does not affect the
  // swap.
  const std::string red = variant("red");
  fadeThrough(seconds, [icon, title, red] {
    icon->setImage(image(red));
    title->setTextColor(kRed);
  });
}

void BottomTabButton::turnGreenWithTimeInterval(double seconds) {
  if (!iconView_ || !textLabel_) return;
  iconView_->setImage(image(variant("red")));
  textLabel_->setTextColor(kRed);
  // Orange lies behind in this direction too, so the way back from red passes through the same
  // middle colour.
  showOrangeBehind();
  auto icon = iconView_;
  auto title = textLabel_;
  const std::string green = selectedImage_;
  fadeThrough(seconds, [icon, title, green] {
    icon->setImage(image(green));
    title->setTextColor(kGreen);
  });
}

}  // namespace tidora
