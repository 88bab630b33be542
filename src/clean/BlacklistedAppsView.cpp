/*
 * Lays out the warning line and icon strip, and runs the panel through an expand and collapse
 * cycle. A tap goes to onClickIconButton(), which slides the icon and after a delay calls
 * showDangerInfo() to fade in the texts; the next touch in the band reaches hitTest(), which
 * starts resetViewWithPoint(), and resetFlag() ends the cycle. appTag_ tells which icon is
 * selected, 0 for none, and the two finished flags block touches between steps. Each
 * pauseTouches() is answered by one resumeTouches() in a later callback, even if the view is gone.
 */
#include "src/clean/BlacklistedAppsView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::Label;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

namespace {

std::shared_ptr<Label> makeLabel(const Rect& frame, double fontSize) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::systemFontOfSize(fontSize));
  label->setTextColor(Color::white());
  label->setBackgroundColor(Color::clear());
  return label;
}

// The application ignores touches while a move runs. The end is not tied to the view's life:
// a view dropped mid-move must not leave the whole app deaf.
void pauseTouches() {
  platform::ui::Application::shared().beginIgnoringInteractionEvents();
}
void resumeTouches() {
  platform::ui::Application::shared().endIgnoringInteractionEvents();
}

}  // namespace

// The icons are built here and not in the constructor because their tap handlers need weakSelf(),
// and shared_from_this() works only once a shared_ptr owns the view. The private Token keeps other
// code from skipping this step.
std::shared_ptr<BlacklistedAppsView> BlacklistedAppsView::create(const Rect& frame,
                                                                 std::vector<BlacklistedApp> apps) {
  auto view = std::make_shared<BlacklistedAppsView>(Token{}, frame, std::move(apps));
  view->configIcons();
  return view;
}

BlacklistedAppsView::BlacklistedAppsView(Token, const Rect& frame, std::vector<BlacklistedApp> apps)
    : View(frame), apps_(std::move(apps)) {
  setBackgroundColor(Color::pattern(Image::namedOrMissing("blacklistBackground.png")));
  configDescriptionLabel();
  configIconDangerousInfoLabel();
}

std::weak_ptr<BlacklistedAppsView> BlacklistedAppsView::weakSelf() {
  return std::static_pointer_cast<BlacklistedAppsView>(shared_from_this());
}

void BlacklistedAppsView::configDescriptionLabel() {
  auto label = makeLabel(Rect{{39, 11}, {245, 14}}, 14);
  label->setText(platform::Bundle::main().localizedString("storageClean_cleanMayDeleteSomeFile"));
  addSubview(label);
}

void BlacklistedAppsView::configIcons() {
  iconsScrollView_ = std::make_shared<platform::ui::ScrollView>(Rect{{10, 45}, {270, 36}});
  iconsScrollView_->setShowsHorizontalScrollIndicator(false);
  // The strip is 270 wide: five icons need 255 and fit, six need 306 and make it scroll.
  iconsScrollView_->setContentSize({kIconPitch * static_cast<double>(apps_.size()), 36});
  // The view owns the icons and they own their handlers; a strong pointer in a handler would close
  // a cycle and keep the panel alive for good.
  std::weak_ptr<BlacklistedAppsView> weak = weakSelf();
  for (size_t i = 0; i < apps_.size(); ++i) {
    auto icon = std::make_shared<Button>(
        Rect{{kIconPitch * static_cast<double>(i), 0}, {kIconSide, kIconSide}});
    // The file is read again here and may have gone since the scan, hence a second fallback to the
    // placeholder.
    auto image = Image::withContentsOfFile(apps_[i].iconPath);
    icon->setImage(image ? image : Image::namedOrMissing("mbAppInfoPlaceholder.png"),
                   platform::ui::kControlStateNormal);
    icon->layer().setCornerRadius(8);
    icon->setClipsToBounds(true);
    // Tags start well above 0, since an appTag_ of 0 means that nothing is selected. Subtracting
    // kFirstIconTag gives the index back, which serves both apps_ and icons_, so the two must keep
    // the same order.
    icon->setTag(kFirstIconTag + static_cast<int>(i));
    icon->addTarget(
        this,
        [weak](platform::ui::Control& control) {
          if (auto self = weak.lock()) self->onClickIconButton(static_cast<Button&>(control));
        },
        platform::ui::kControlEventTouchUpInside);
    iconsScrollView_->addSubview(icon);
    icons_.push_back(icon);
  }
  addSubview(iconsScrollView_);
}

void BlacklistedAppsView::configIconDangerousInfoLabel() {
  // The texts start at x = 55, to the right of an icon at the strip's left edge, which covers 10
  // to 46. Both labels stay transparent until showDangerInfo().
  detalLabel_ = makeLabel(Rect{{55, 35}, {225, 36}}, 12);
  detalLabel_->setAlpha(0);
  addSubview(detalLabel_);
  iconDangerousInfoLabel_ = makeLabel(Rect{{55, 54}, {225, 36}}, 12);
  // A danger text is a sentence: it wraps within the label's two lines rather than being cut.
  iconDangerousInfoLabel_->setNumberOfLines(2);
  iconDangerousInfoLabel_->setAlpha(0);
  addSubview(iconDangerousInfoLabel_);
}

std::shared_ptr<Button> BlacklistedAppsView::iconButton(size_t index) const {
  return index < icons_.size() ? icons_[index] : nullptr;
}

void BlacklistedAppsView::onClickIconButton(Button& icon) {
  // While a collapse is running appTag_ and appInitFrame_ still belong to the previous icon, so a
  // new tap is dropped.
  if (!isResetViewFinished_) return;
  const int index = icon.tag() - kFirstIconTag;
  if (index < 0 || static_cast<size_t>(index) >= apps_.size()) return;
  isAnimationFinished_ = false;
  pauseTouches();
  for (const auto& other : icons_) {
    if (other.get() != &icon) other->setHidden(true);
  }
  // Saved before the slide overwrites the frame; resetViewWithPoint() puts the icon back from it.
  appInitFrame_ = icon.frame();
  appTag_ = icon.tag();
  detalLabel_->setText(apps_[index].appName);
  iconDangerousInfoLabel_->setText(apps_[index].appDangerInfo);
  const std::shared_ptr<Button> moving = icons_[index];
  // Frames in the strip are in content coordinates, so its visible left edge is the scroll offset:
  // scrolled by 20, the icon goes to x = 20, not 0.
  const double left = iconsScrollView_->contentOffset().x;
  ViewAnimation::animateWithDuration(kSlideSeconds, [moving, left] {
    Rect frame = moving->frame();
    frame.origin.x = left;
    moving->setFrame(frame);
  });
  std::weak_ptr<BlacklistedAppsView> weak = weakSelf();
  // Runs when the slide is over. With the view alive, touches stay paused and showDangerInfo()
  // takes over the duty to resume them; otherwise nobody else would, so it happens here.
  platform::performAfterDelay(nullptr, kSlideSeconds, [weak] {
    if (auto self = weak.lock()) {
      self->showDangerInfo();
    } else {
      resumeTouches();
    }
  });
}

// The fade holds the labels themselves, not the view. Its completion resumes touches before it
// looks for the view, so a panel dropped during the fade still gives them back.
void BlacklistedAppsView::showDangerInfo() {
  std::weak_ptr<BlacklistedAppsView> weak = weakSelf();
  auto name = detalLabel_;
  auto danger = iconDangerousInfoLabel_;
  ViewAnimation::animateWithDuration(
      kFadeSeconds,
      [name, danger] {
        name->setAlpha(1);
        danger->setAlpha(1);
      },
      [weak](bool) {
        resumeTouches();
        if (auto self = weak.lock()) self->isAnimationFinished_ = true;
      });
}

bool BlacklistedAppsView::pointInside(Point point, const platform::ui::Event*) const {
  // Only y is checked, and the band begins 30 above the view's own top, so touches outside the
  // frame can count as inside.
  if (point.y > kBandBottom || point.y < kBandTop) return false;
  if (!isAnimationFinished_ || !isResetViewFinished_) return false;
  return appTag_ == 0;
}

std::shared_ptr<platform::ui::View> BlacklistedAppsView::hitTest(Point point,
                                                                 const platform::ui::Event* event) {
  // These checks come before the collapse below, so a hidden, nearly transparent or disabled panel
  // does not react to a touch.
  if (isHidden() || alpha() < 0.01 || !isUserInteractionEnabled()) return nullptr;
  // This hit test changes state. A repeated call for the same touch starts no second collapse,
  // because isResetViewFinished_ is false by then.
  if (point.y <= kBandBottom && point.y >= kBandTop && isAnimationFinished_ &&
      isResetViewFinished_ && appTag_ != 0) {
    // The touch collapses the view and goes on to whatever lies beneath.
    resetViewWithPoint(point);
    return nullptr;
  }
  return View::hitTest(point, event);
}

// The icon and texts jump back at once, without animation; kCollapseSeconds is only the time for
// which touches stay paused afterwards. appTag_ keeps its value until resetFlag().
void BlacklistedAppsView::resetViewWithPoint(Point) {
  if (appTag_ == 0) return;
  isResetViewFinished_ = false;
  pauseTouches();
  if (auto selected = iconButton(static_cast<size_t>(appTag_ - kFirstIconTag))) {
    selected->setFrame(appInitFrame_);
  }
  for (const auto& icon : icons_) icon->setHidden(false);
  detalLabel_->setAlpha(0);
  iconDangerousInfoLabel_->setAlpha(0);
  std::weak_ptr<BlacklistedAppsView> weak = weakSelf();
  platform::performAfterDelay(nullptr, kCollapseSeconds, [weak] {
    resumeTouches();
    if (auto self = weak.lock()) self->resetFlag();
  });
}

// From here on the panel counts as collapsed: pointInside() takes touches in the band again and a
// tap can select an icon.
void BlacklistedAppsView::resetFlag() {
  isResetViewFinished_ = true;
  appTag_ = 0;
}

}  // namespace tidora
