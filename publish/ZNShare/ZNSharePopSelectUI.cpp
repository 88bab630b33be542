/*
 * Shows share items three to a row on a panel that slides up over a mask, and reports the tapped
 * item, or null for a cancel. selectEX stores the callback, builds the views and starts the slide;
 * a cancel runs _doHidePanelAndCallbackWithItem, which starts the hide and then delivers the pick.
 * animationExecution_ is raised when a slide starts and dropped in animationDidStop. The panel and
 * cancel button live in a class-wide store, while the mask and container are held weakly and must
 * be locked before use.
 */
#include "publish/ZNShare/ZNSharePopSelectUI.h"

#include <utility>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "publish/ZNShare/ZNSharePickerParts.h"

namespace tidora {
namespace {

using platform::ui::Button;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ViewAnimation;
namespace parts = sharepicker;

constexpr parts::ItemLook kPopItemLook{55, 12};
constexpr double kPopCancelWidth = 228;
constexpr double kPopCancelHeight = 46;
// Measured from the panel's bottom edge to the button's top: 183 - 66 puts the top at 117, and the
// height of 46 ends it at 163, 20 above the edge.
constexpr double kPopCancelFromBottom = 66;

// The views of the pop-up built last, shared by the class.
struct PopViews {
  std::shared_ptr<View> panel;
  std::shared_ptr<Button> cancel;
};

PopViews& popViews() {
  static PopViews views;
  return views;
}

}  // namespace

std::shared_ptr<ZNSharePopSelectUI> ZNSharePopSelectUI::create() {
  return std::shared_ptr<ZNSharePopSelectUI>(new ZNSharePopSelectUI());
}

ZNSharePopSelectUI::~ZNSharePopSelectUI() {
  tearDown();
  popViews() = {};
}

std::shared_ptr<View> ZNSharePopSelectUI::classPanelView() {
  return popViews().panel;
}

std::shared_ptr<Button> ZNSharePopSelectUI::classCancelButton() {
  return popViews().cancel;
}

void ZNSharePopSelectUI::selectEX(const ZNShareItemList& items, const std::shared_ptr<View>& view,
                                  const ZNShareData& /*data*/, ZNShareSelectCallback callback,
                                  ZNShareSelectTag tag) {
  callback_ = std::move(callback);
  tag_ = std::move(tag);
  const Rect screen = parts::screenBounds();
  const double width = screen.size.width;
  auto panel = _createPanelWithFrame(Rect::make(0, 0, width, kPanelHeight));
  for (size_t i = 0; i < items.size(); ++i) {
    // The column is i % 3 and the row i / 3: item 2 lands at x 2 * 102 + 10 = 214, y 22, and item
    // 3 starts the next row at x 10, y 73 + 22 = 95.
    const double x = static_cast<double>(i % 3) * kItemWidth + kItemLeft;
    const double y = static_cast<double>(i / 3) * kItemHeight + kItemTop;
    panel->addSubview(_createItemView(items[i], Rect::make(x, y, kItemWidth, kItemHeight)));
  }
  // The touch handlers get a weak pointer, so views kept in the class-wide store do not keep the
  // picker alive through them.
  std::weak_ptr<ZNSharePopSelectUI> weak = weak_from_this();
  framePanelMask_ =
      parts::addMask(view, parts::weakStep(weak, &ZNSharePopSelectUI::_onFramePanelMask_touchDown));

  auto cancel = std::make_shared<Button>(Rect::make(width / 2 - kPopCancelWidth / 2,
                                                    kPanelHeight - kPopCancelFromBottom,
                                                    kPopCancelWidth, kPopCancelHeight));
  cancel->setBackgroundImage(platform::ui::Image::named("share_cancel@2x.png"),
                             platform::ui::kControlStateNormal);
  cancel->setTitle(parts::localized("share_cancel_button_title"),
                   platform::ui::kControlStateNormal);
  cancel->addTarget(this, parts::weakStep(weak, &ZNSharePopSelectUI::onClickCancelButton),
                    platform::ui::kControlEventTouchUpInside);
  panel->addSubview(cancel);
  // Stored before the slide starts, because animationDidStop and the hides find the panel and
  // button only here.
  popViews() = PopViews{panel, cancel};

  framePanel_ = parts::addContainer(view, screen);

  foregroundObserver_ = parts::observeForeground(weak);
  _showPanelEase(panel);
}

std::shared_ptr<View> ZNSharePopSelectUI::_createPanelWithFrame(const Rect& frame) {
  auto panel = std::make_shared<View>(frame);
  // Placed at 0, 0 because a subview's frame is in the panel's own coordinates; added first, so
  // items and the button lie over it.
  auto background = std::make_shared<platform::ui::ImageView>(
      Rect::make(0, 0, frame.size.width, frame.size.height));
  if (auto image = platform::ui::Image::named("share_panel_background.png")) {
    background->setImage(image->stretchableImage(4, 140));
  }
  background->setAlpha(0.9);
  panel->addSubview(background);
  panel->setUserInteractionEnabled(true);
  return panel;
}

std::shared_ptr<View> ZNSharePopSelectUI::_createItemView(const std::shared_ptr<ZNShareItem>& item,
                                                          const Rect& frame) {
  std::weak_ptr<ZNSharePopSelectUI> weak = weak_from_this();
  return parts::itemView(item, frame, kPopItemLook, this,
                         parts::weakStep(weak, &ZNSharePopSelectUI::_on_select),
                         parts::weakStep(weak, &ZNSharePopSelectUI::_on_select1));
}

void ZNSharePopSelectUI::onClickCancelButton(platform::ui::Control& /*sender*/) {
  _doHidePanelAndCallbackWithItem(nullptr);
}

void ZNSharePopSelectUI::_doHidePanelAndCallbackWithItem(const std::shared_ptr<ZNShareItem>& item) {
  // The callback may let go of the picker's last owner; it lives until this step is done.
  const std::shared_ptr<ZNSharePopSelectUI> self = shared_from_this();
  // Starting the hide comes first and may do nothing, as when the panel is still sliding in; the
  // pick is delivered either way.
  _hidePanelEase();
  deliverPick(item);
}

void ZNSharePopSelectUI::_showPanelEase(const std::shared_ptr<View>& panel) {
  if (!mayShow()) return;
  auto container = framePanel_.lock();
  auto mask = framePanelMask_.lock();
  if (!container || !mask || !panel) return;
  // Raised only after the checks above: a return with the flag up would leave no animation whose
  // end could clear it.
  animationExecution_ = true;
  panel->setAlpha(1);
  container->addSubview(panel);
  mask->setAlpha(parts::kMaskAlpha);
  const double height = parts::screenBounds().size.height;
  Rect frame = panel->frame();
  frame.origin.y = height;
  panel->setFrame(frame);
  // The frame set before this block is where the slide starts and the one set inside it is where
  // it ends: on a 480-point screen the 183-point panel goes from y 480 to y 297.
  parts::beginNamedBlock(parts::kShowAnimation, shared_from_this(), kShowSeconds);
  frame.origin.y = height - frame.size.height;
  panel->setFrame(frame);
  ViewAnimation::commitAnimations();
}

void ZNSharePopSelectUI::_hidePanelEase() {
  if (!mayHide()) return;
  auto container = framePanel_.lock();
  auto mask = framePanelMask_.lock();
  if (!container || !mask) return;
  animationExecution_ = true;
  parts::beginFadeOut(*mask, *container, shared_from_this(), kHideSeconds);
  // Moved inside the block that beginFadeOut opened, so the slide runs with the fade; without a
  // panel the block is still committed.
  if (auto panel = popViews().panel) {
    Rect frame = panel->frame();
    frame.origin.y = parts::screenBounds().size.height;
    panel->setFrame(frame);
  }
  ViewAnimation::commitAnimations();
}

void ZNSharePopSelectUI::animationDidStop(const std::string& name, bool /*finished*/,
                                          void* /*context*/) {
  if (name == parts::kShowAnimation) {
    if (popViews().panel) popViews().panel->setUserInteractionEnabled(true);
    if (popViews().cancel) popViews().cancel->setUserInteractionEnabled(true);
    shown_ = true;
  } else if (name == parts::kHideAnimation) {
    finishHide();
  } else {
    // An unknown name leaves the flag alone, so another animation's end cannot mark a running
    // slide as over.
    return;
  }
  animationExecution_ = false;
}

void ZNSharePopSelectUI::applicationWillEnterForeground() {
  // The pop-up has no light; the step is kept so both pickers answer the same notification.
}

std::shared_ptr<platform::ui::Label> ZNSharePopSelectUI::_createTitleLabelWithFrame(
    const Rect& frame) {
  return parts::choiceTitleLabel(frame);
}

std::shared_ptr<Button> ZNSharePopSelectUI::_createCancelButtonWithFrame(const Rect& frame) {
  return parts::cancelButton(frame, this,
                             parts::weakStep(weak_from_this(), &ZNSharePopSelectUI::_on_cancel));
}

std::shared_ptr<Button> ZNSharePopSelectUI::_createCancelButtonEXWithFrame(const Rect& frame) {
  return parts::hiddenCancelButton(
      frame, this, parts::weakStep(weak_from_this(), &ZNSharePopSelectUI::_on_cancel));
}

void ZNSharePopSelectUI::_on_cancel(platform::ui::Control& /*sender*/) {
  // Turned off first so a second tap cannot start another cancel during the hide; animationDidStop
  // turns it back on after a show.
  if (popViews().cancel) popViews().cancel->setUserInteractionEnabled(false);
  _doHidePanelAndCallbackWithItem(nullptr);
}

void ZNSharePopSelectUI::_hidePanel() {
  if (!mayHide()) return;
  auto mask = framePanelMask_.lock();
  auto panel = popViews().panel;
  if (!mask || !panel) return;
  animationExecution_ = true;
  parts::slideDown(*mask, *panel, shared_from_this());
}

}  // namespace tidora
