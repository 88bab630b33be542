/*
 * Supplies the views and animation blocks that the share pickers are assembled from, and the steps
 * their shared base class runs on a touch. The view builders make the mask, container, item cells
 * and cancel buttons and attach the actions passed in. A touch reaches a ZNSharePickerBase step,
 * which finds the item and calls the picker's own _doHidePanelAndCallbackWithItem; deliverPick
 * then runs the callback, and finishHide follows when the hide animation ends. The animation
 * helpers name their blocks so that the delegate can tell show from hide.
 */
#include "publish/ZNShare/ZNSharePickerParts.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "publish/ZNCommon/common.h"
#include "publish/ZNShare/ZNShareItemButton.h"
#include "publish/ZNShare/ZNSharePopSelectUI.h"

namespace tidora::sharepicker {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ViewAnimation;

namespace {

constexpr double kItemButtonSide = 57;
constexpr double kItemTitleWidth = 67;
constexpr double kItemTitleHeight = 25;

std::shared_ptr<Button> itemButton(const Rect& frame, const std::shared_ptr<ZNShareItem>& item) {
  auto button = std::make_shared<ZNShareItemButton>(frame, item);
  // A null item is allowed and gives a button without a picture.
  button->setImage(item ? item->image() : nullptr, platform::ui::kControlStateNormal);
  return button;
}

}  // namespace

platform::ui::Rect screenBounds() {
  return platform::ui::Screen::main().bounds();
}

bool isTallScreen() {
  return common::isIphone5orTouch5();
}

std::string localized(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

std::shared_ptr<platform::ui::Control> addMask(const std::shared_ptr<platform::ui::View>& host,
                                               platform::ui::Control::Action onTouchDown) {
  // Only the host's size is used, since a subview's frame is in the host's own coordinates and so
  // starts at 0, 0.
  const platform::ui::Size size = host->frame().size;
  auto mask = std::make_shared<platform::ui::Control>(
      platform::ui::Rect::make(0, 0, size.width, size.height));
  mask->setBackgroundColor(Color::black());
  // Starts invisible; the picker's show step raises it to kMaskAlpha inside its animation block.
  mask->setAlpha(0);
  mask->addTarget(mask.get(), std::move(onTouchDown), platform::ui::kControlEventTouchDown);
  host->addSubview(mask);
  return mask;
}

std::shared_ptr<View> addContainer(const std::shared_ptr<View>& host, const Rect& frame) {
  auto container = std::make_shared<View>(frame);
  container->setBackgroundColor(Color::clear());
  host->addSubview(container);
  return container;
}

std::shared_ptr<platform::ui::Label> itemTitleLabel(const platform::ui::Rect& frame,
                                                    const std::string& title, double fontSize) {
  auto label = std::make_shared<platform::ui::Label>(frame);
  label->setBackgroundColor(Color::clear());
  // Needed for the title button that itemView places inside the label: a label that takes no
  // touches would keep them from its subviews too.
  label->setUserInteractionEnabled(true);
  label->setFont(platform::ui::Font::systemFontOfSize(fontSize));
  label->setTextColor(Color::white());
  label->setShadowColor(Color::black());
  label->setShadowOffset(platform::ui::Size{1, 1});
  label->setTextAlignment(platform::ui::TextAlignment::Center);
  label->setText(title);
  // A longer title shrinks rather than losing its end: the cells are only 67 points wide.
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumFontSize(9);
  // The title button inside measures 300 by 50, far more than the 67 by 25 label. Clipping keeps
  // the item picture that button carries from showing outside the title.
  label->setClipsToBounds(true);
  return label;
}

std::shared_ptr<View> itemView(const std::shared_ptr<ZNShareItem>& item, const Rect& frame,
                               const ItemLook& look, const void* target,
                               platform::ui::Control::Action onSelect,
                               platform::ui::Control::Action onSelect1) {
  auto cell = std::make_shared<View>(frame);
  // Centres the picture in the cell: a 102-point cell leaves (102 - 57) / 2 = 22.5 points on each
  // side. The title below is centred the same way, with 17.5.
  auto button = itemButton(
      Rect::make((frame.size.width - kItemButtonSide) / 2, 0, kItemButtonSide, kItemButtonSide),
      item);
  button->addTarget(target, std::move(onSelect), platform::ui::kControlEventTouchUpInside);
  cell->addSubview(button);

  auto label = itemTitleLabel(Rect::make((frame.size.width - kItemTitleWidth) / 2, look.titleTop,
                                         kItemTitleWidth, kItemTitleHeight),
                              item ? item->title() : std::string(), look.titleFontSize);
  // Makes the title tappable as well. It carries the same item as the picture button, so either
  // tap can be traced back to it with itemOf.
  auto titleButton = itemButton(Rect::make(0, 0, 300, 50), item);
  titleButton->addTarget(target, std::move(onSelect1), platform::ui::kControlEventTouchUpInside);
  label->addSubview(titleButton);
  cell->addSubview(label);
  return cell;
}

std::shared_ptr<platform::ui::Label> choiceTitleLabel(const Rect& frame) {
  auto label = std::make_shared<platform::ui::Label>(frame);
  label->setTextAlignment(platform::ui::TextAlignment::Center);
  label->setText(localized("choice_share_style"));
  label->setTextColor(Color::white());
  label->setFont(platform::ui::Font::systemFontOfSize(19));
  label->setBackgroundColor(Color::clear());
  return label;
}

std::shared_ptr<Button> cancelButton(const Rect& frame, const void* target,
                                     platform::ui::Control::Action onCancel) {
  auto button = std::make_shared<Button>(frame);
  button->setBackgroundColor(Color::clear());
  button->setBackgroundImage(platform::ui::Image::named("detail_nt_cancel_img"),
                             platform::ui::kControlStateNormal);
  button->setTitle(localized("cancel"), platform::ui::kControlStateNormal);
  button->titleLabel()->setFont(platform::ui::Font::systemFontOfSize(21));
  button->setTitleShadowColor(Color::black(), platform::ui::kControlStateNormal);
  button->titleLabel()->setShadowOffset(platform::ui::Size{1, 1});
  button->addTarget(target, std::move(onCancel), platform::ui::kControlEventTouchUpInside);
  return button;
}

std::shared_ptr<Button> hiddenCancelButton(const Rect& frame, const void* target,
                                           platform::ui::Control::Action onCancel) {
  auto button = std::make_shared<Button>(frame);
  button->setBackgroundColor(Color::clear());
  button->addTarget(target, std::move(onCancel), platform::ui::kControlEventTouchUpInside);
  // The button is clear and has no title, so only touch is affected. The picker has to enable it
  // once its panel is shown.
  button->setUserInteractionEnabled(false);
  return button;
}

// Opens an animation block and leaves it open: the caller sets the end values and then commits. A
// negative duration, such as the -1 of the sliding panels, keeps the default one.
void beginNamedBlock(const char* name, std::shared_ptr<platform::ui::AnimationDelegate> delegate,
                     double seconds) {
  ViewAnimation::beginAnimations(name);
  ViewAnimation::setAnimationDelegate(std::move(delegate));
  ViewAnimation::setAnimationCurve(platform::ui::AnimationCurve::EaseIn);
  if (seconds >= 0) ViewAnimation::setAnimationDuration(seconds);
}

void beginFadeOut(View& mask, View& container,
                  std::shared_ptr<platform::ui::AnimationDelegate> delegate, double seconds) {
  // Goes out as the fade starts, not when it has ended.
  platform::NotificationCenter::defaultCenter().post(kShowChargeShareButtonNotification);
  beginNamedBlock(kHideAnimation, std::move(delegate), seconds);
  mask.setAlpha(0);
  // The container's first subview is the panel the show step added. An empty container is allowed,
  // in which case the mask fades alone. The block stays open for the caller to commit.
  if (!container.subviews().empty()) container.subviews().front()->setAlpha(0);
}

void slideDown(View& mask, View& panel, std::shared_ptr<platform::ui::AnimationDelegate> delegate) {
  beginNamedBlock(kHideAnimation, std::move(delegate), -1);
  Rect frame = panel.frame();
  // Moves the panel down by its own height: one of 403 points at y = 0 ends at y = 403, just below
  // where it stood.
  frame.origin.y += frame.size.height;
  panel.setFrame(frame);
  mask.setAlpha(0);
  ViewAnimation::commitAnimations();
}

void startTurning(platform::ui::View& light) {
  auto turn = platform::ui::BasicAnimation::animationWithKeyPath("transform.rotation.z");
  // 6 pi is three full turns, so at 15 seconds a repeat one turn takes 5 seconds. A whole number
  // of turns makes each repeat begin at the angle where the last one stopped, without a visible
  // jump. The 15 and the key repeat kLightTurnSeconds and kLightAnimationKey of
  // ZNSharePanelSelectUI, so change them together.
  turn->setToValue(6 * std::numbers::pi);
  turn->setDuration(15);
  turn->setCumulative(true);
  turn->setRepeatCount(HUGE_VALF);
  light.layer().addAnimation(turn, "cycleImage");
}

}  // namespace tidora::sharepicker

namespace tidora {

// Drops a pending callback without calling it. The container and mask are held weakly and may
// already be gone with the host view, hence the locks.
void ZNSharePickerBase::tearDown() {
  foregroundObserver_.remove();
  callback_ = nullptr;
  tag_ = nullptr;
  if (auto container = framePanel_.lock()) container->removeFromSuperview();
  if (auto mask = framePanelMask_.lock()) mask->removeFromSuperview();
}

void ZNSharePickerBase::_onFramePanelMask_touchDown(platform::ui::Control& /*sender*/) {
  // A touch outside the panel counts as a cancel, reported as a null item.
  _doHidePanelAndCallbackWithItem(nullptr);
}

void ZNSharePickerBase::_on_select(platform::ui::Control& sender) {
  _doHidePanelAndCallbackWithItem(ZNShareItemButton::itemOf(sender));
}

void ZNSharePickerBase::_on_select1(platform::ui::Control& sender) {
  _doHidePanelAndCallbackWithItem(ZNShareItemButton::itemOf(sender));
}

void ZNSharePickerBase::deliverPick(const std::shared_ptr<ZNShareItem>& item) {
  // Both fields are emptied before the call. A second tap during the fade then finds no callback,
  // so one selection is answered at most once, and a callback that starts a new selection on this
  // picker does not have it wiped afterwards.
  ZNShareSelectCallback callback = std::exchange(callback_, nullptr);
  ZNShareSelectTag tag = std::exchange(tag_, nullptr);
  if (callback) callback(item, tag);
}

void ZNSharePickerBase::finishHide() {
  // The views are only hidden here and stay in the host view until tearDown removes them.
  if (auto container = framePanel_.lock()) container->setHidden(true);
  if (auto mask = framePanelMask_.lock()) mask->setHidden(true);
  shown_ = false;
}

}  // namespace tidora
