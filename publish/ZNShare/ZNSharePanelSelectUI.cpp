/*
 * Builds the share picker's panel in two forms, half-screen and full-screen, shows and hides it
 * with animation, and hands the chosen item to the caller's callback. Both select and selectEX
 * store the callback, build the panel, record it in the class-wide views, add the mask and then
 * the container to the host view, and start the show animation. animationDidStop completes the
 * show by making the full-screen panel touchable. A tap on an item, a cancel button or the mask
 * ends in _doHidePanelAndCallbackWithItem, which starts the fade and delivers the item, or null
 * for a cancel.
 */
#include "publish/ZNShare/ZNSharePanelSelectUI.h"

#include <cmath>
#include <utility>

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "publish/ZNShare/ZNSharePickerParts.h"

namespace tidora {
namespace {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ViewAnimation;
namespace parts = sharepicker;

constexpr double kPanelTitleTop = 62;
constexpr double kPanelTitleFontSize = 13;
constexpr double kPanelTextWidth = 240;
constexpr double kPanelIconSide = 140;

// The views of the panel built last, shared by the class.
struct PanelViews {
  // These are strong references, so the views outlive the picker that built them until the next
  // select or selectEX replaces the whole set; the destructor resets the light alone.
  std::shared_ptr<View> panel;
  std::shared_ptr<ImageView> light;
  std::shared_ptr<Button> iconCancel;
  std::shared_ptr<Button> lightCancel;
};

PanelViews& panelViews() {
  static PanelViews views;
  return views;
}

// A clear label with white bold text of `fontSize` and a black shadow offset (0, -1).
std::shared_ptr<Label> panelBoldLabel(const Rect& frame, const std::string& text, double fontSize,
                                      int lines) {
  auto label = std::make_shared<Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setTextColor(Color::white());
  label->setShadowColor(Color::black());
  label->setShadowOffset(platform::ui::Size{0, -1});
  label->setFont(platform::ui::Font::boldSystemFontOfSize(fontSize));
  label->setTextAlignment(platform::ui::TextAlignment::Center);
  label->setNumberOfLines(lines);
  label->setText(text);
  return label;
}

}  // namespace

// The protected constructor rules out std::make_shared here. The picker has to be owned by a
// shared_ptr, because the animation steps call shared_from_this() and the touch steps are built
// from weak_from_this().
std::shared_ptr<ZNSharePanelSelectUI> ZNSharePanelSelectUI::create() {
  return std::shared_ptr<ZNSharePanelSelectUI>(new ZNSharePanelSelectUI());
}

ZNSharePanelSelectUI::~ZNSharePanelSelectUI() {
  tearDown();
  panelViews().light = nullptr;
}

std::shared_ptr<View> ZNSharePanelSelectUI::classPanelView() {
  return panelViews().panel;
}
std::shared_ptr<ImageView> ZNSharePanelSelectUI::classLightView() {
  return panelViews().light;
}
std::shared_ptr<Button> ZNSharePanelSelectUI::classIconCancelButton() {
  return panelViews().iconCancel;
}
std::shared_ptr<Button> ZNSharePanelSelectUI::classLightCancelButton() {
  return panelViews().lightCancel;
}

// Replaces a selection that is still stored without calling its callback. deliverPick empties both
// fields again when it hands over a pick.
void ZNSharePanelSelectUI::storeSelection(ZNShareSelectCallback callback, ZNShareSelectTag tag) {
  callback_ = std::move(callback);
  tag_ = std::move(tag);
}

// framePanel_ does not keep the container alive; the host view does, as its superview. The show
// and hide steps therefore lock it first and do nothing once it is gone. Call this after the mask
// has been added, so that the container lies above the mask and its buttons get their touches.
void ZNSharePanelSelectUI::attach(const std::shared_ptr<View>& host, const Rect& frame) {
  framePanel_ = parts::addContainer(host, frame);
}

void ZNSharePanelSelectUI::select(const ZNShareItemList& items, const std::shared_ptr<View>& view,
                                  ZNShareSelectCallback callback, ZNShareSelectTag tag) {
  storeSelection(std::move(callback), std::move(tag));
  const platform::ui::Size host = view->frame().size;
  // The cast has to come before the division: 7 items give ceil(2.33) = 3 rows, where integer
  // division would give 2 and lose the last item's row. The height is then 3 * 102 + 97 = 403.
  const double rows = std::ceil(static_cast<double>(items.size()) / 3);
  const double height = rows * kItemWidth + 97;
  auto panel = _createPanelWithFrame(Rect::make(0, 0, host.width, height));
  panel->addSubview(_createTitleLabelWithFrame(Rect::make(0, 8, host.width, 20)));
  for (size_t i = 0; i < items.size(); ++i) {
    // Index 5 gives column 2 and row 1, so its cell starts at x = 204, y = 146. The 44 points on
    // top leave room for the title label, which ends at 28.
    const Rect frame =
        Rect::make(static_cast<double>(i % 3) * kItemWidth,
                   static_cast<double>(i / 3) * kItemWidth + 44, kItemWidth, kItemWidth);
    panel->addSubview(_createItemView(items[i], frame, true));
  }
  // With 7 items the height is 403 and the button starts at 339. The last row's cells run from 248
  // to 350, but their titles end 87 points down, at 335, so nothing visible in them meets the
  // button. A change to the 97, the 64 or the title position has to keep that gap.
  panel->addSubview(_createCancelButtonWithFrame(Rect::make(17, height - 64, host.width - 34, 47)));
  // The three nulls drop the light and buttons of an earlier full-screen panel. animationDidStop
  // works on whatever this set holds, so it finds no light to turn for the half-screen form.
  panelViews() = PanelViews{panel, nullptr, nullptr, nullptr};

  std::weak_ptr<ZNSharePanelSelectUI> weak = weak_from_this();
  framePanelMask_ = parts::addMask(
      view, parts::weakStep(weak, &ZNSharePanelSelectUI::_onFramePanelMask_touchDown));
  // The container is exactly as high as the panel and sits at the bottom of the host, which lets
  // _showPanel slide the panel between y = height and y = 0 inside it.
  attach(view, Rect::make(0, host.height - height, host.width, height));
  _showPanel(panel);
}

void ZNSharePanelSelectUI::selectEX(const ZNShareItemList& items, const std::shared_ptr<View>& view,
                                    const ZNShareData& data, ZNShareSelectCallback callback,
                                    ZNShareSelectTag tag) {
  storeSelection(std::move(callback), std::move(tag));
  const Rect screen = parts::screenBounds();
  const double width = screen.size.width;
  const double height = screen.size.height;
  const bool tall = parts::isTallScreen();
  // The 3.5-inch panel reaches one point past the screen, as it always did.
  const double panelHeight = height < 568 ? height + 1 : height;
  auto panel = _createPanelWithFrame(Rect::make(0, 0, width, panelHeight));
  panel->setUserInteractionEnabled(true);

  // Rows are counted from the bottom of the screen. On a 480-point screen that is not tall, the
  // first row starts at 480 - 150 = 330 and the second at 403, ending at 476; on a tall one of 568
  // points they start at 368 and 470.
  const double rowHeight = tall ? 102 : 73;
  const double rowsFromBottom = tall ? 200 : 150;
  for (size_t i = 0; i < items.size(); ++i) {
    const Rect frame = Rect::make(static_cast<double>(i % 3) * kItemWidth,
                                  static_cast<double>(i / 3) * rowHeight + height - rowsFromBottom,
                                  kItemWidth, rowHeight);
    panel->addSubview(_createItemView(items[i], frame, false));
  }
  std::weak_ptr<ZNSharePanelSelectUI> weak = weak_from_this();
  // The mask goes in before attach() adds the container. In the other order it would cover the
  // panel and turn taps on the items into cancels.
  framePanelMask_ = parts::addMask(
      view, parts::weakStep(weak, &ZNSharePanelSelectUI::_onFramePanelMask_touchDown));

  const double textLeft = (width - kPanelTextWidth) / 2;
  panel->addSubview(
      panelBoldLabel(Rect::make(textLeft, 225, kPanelTextWidth, 30), data.strTitle, 20, 1));
  panel->addSubview(
      panelBoldLabel(Rect::make(textLeft, 230, kPanelTextWidth, 100), data.strDescirption, 15, 2));
  auto friends = panelBoldLabel(Rect::make(15, tall ? 330 : 310, 95, 20),
                                parts::localized("shareToFriends"), 15, 1);
  friends->setTextColor(Color::rgb(124, 190, 66));
  friends->setTextAlignment(platform::ui::TextAlignment::Left);
  // The label is only 95 points wide and its text depends on the language, so a long translation
  // shrinks, down to 11 points.
  friends->setAdjustsFontSizeToFitWidth(true);
  friends->setMinimumFontSize(11);
  panel->addSubview(friends);

  // The light takes its size from its picture and is centred across the screen. It is added before
  // the icon, so the icon is drawn on top of it.
  auto light = std::make_shared<ImageView>(platform::ui::Image::named("share_light_bg.png"));
  const platform::ui::Size lightSize = light->frame().size;
  light->setFrame(Rect::make((width - lightSize.width) / 2, 0, lightSize.width, lightSize.height));
  panel->addSubview(light);

  auto icon = std::make_shared<ImageView>(
      Rect::make((width - kPanelIconSide) / 2, 70, kPanelIconSide, kPanelIconSide));
  icon->setImage(data.imgIcon);
  panel->addSubview(icon);

  auto iconCancel = _createCancelButtonEXWithFrame(Rect::make(0, 0, 320, 320));
  auto lightCancel = _createCancelButtonEXWithFrame(Rect::make(0, 0, 320, 320));
  icon->addSubview(iconCancel);
  light->addSubview(lightCancel);
  // Image views take no touches of their own, which would leave the two cancel buttons on them
  // out of reach: a tap on the icon or the light is meant to close the page.
  icon->setUserInteractionEnabled(true);
  light->setUserInteractionEnabled(true);

  // Without an icon the payload's title takes its place: the label spans 135 to 195, inside the 70
  // to 210 the icon view covers.
  if (!data.imgIcon && !data.title.empty()) {
    panel->addSubview(
        panelBoldLabel(Rect::make(textLeft, 135, kPanelTextWidth, 60), data.title, 25, 2));
  }
  // Has to be set before the show starts, since animationDidStop reaches the light and both cancel
  // buttons through this set to switch them on.
  panelViews() = PanelViews{panel, light, iconCancel, lightCancel};

  attach(view, Rect::make(0, 0, width, panelHeight));
  foregroundObserver_ = parts::observeForeground(weak);
  _showPanelEase(panel);
}

std::shared_ptr<View> ZNSharePanelSelectUI::_createPanelWithFrame(const Rect& frame) {
  auto panel = std::make_shared<View>(frame);
  auto background =
      std::make_shared<ImageView>(Rect::make(0, 0, frame.size.width, frame.size.height));
  if (auto image = platform::ui::Image::named("detail_nt_bg_img")) {
    background->setImage(image->stretchableImage(4, 30));
  }
  // The transparency is set on the background picture rather than on the panel, so titles and
  // buttons added later stay fully opaque and _showPanelEase can animate the panel's own alpha
  // separately.
  background->setAlpha(0.9);
  panel->addSubview(background);
  return panel;
}

std::shared_ptr<Label> ZNSharePanelSelectUI::_createTitleLabelWithFrame(const Rect& frame) {
  return parts::choiceTitleLabel(frame);
}

std::shared_ptr<View> ZNSharePanelSelectUI::_createItemView(
    const std::shared_ptr<ZNShareItem>& item, const Rect& frame, bool isHalfScreen) {
  // The short full-screen rows of a 3.5-inch screen pull the titles up under their buttons.
  const double lift = !isHalfScreen && !parts::isTallScreen() ? 12 : 0;
  std::weak_ptr<ZNSharePanelSelectUI> weak = weak_from_this();
  // The item's picture reports to _on_select and its title to _on_select1; both deliver the same
  // item. The steps carry a weak pointer, so the buttons do not keep the picker alive.
  return parts::itemView(item, frame, parts::ItemLook{kPanelTitleTop - lift, kPanelTitleFontSize},
                         this, parts::weakStep(weak, &ZNSharePanelSelectUI::_on_select),
                         parts::weakStep(weak, &ZNSharePanelSelectUI::_on_select1));
}

std::shared_ptr<Button> ZNSharePanelSelectUI::_createCancelButtonWithFrame(const Rect& frame) {
  return parts::cancelButton(frame, this,
                             parts::weakStep(weak_from_this(), &ZNSharePanelSelectUI::_on_cancel));
}

std::shared_ptr<Button> ZNSharePanelSelectUI::_createCancelButtonEXWithFrame(const Rect& frame) {
  // The full-screen panel takes no cancel until it has faded in.
  return parts::hiddenCancelButton(
      frame, this, parts::weakStep(weak_from_this(), &ZNSharePanelSelectUI::_on_cancel));
}

void ZNSharePanelSelectUI::_on_cancel(platform::ui::Control& /*sender*/) {
  // Switched off before the hide begins, so a second tap during the fade does not cancel again;
  // the next finished show switches them on. Both are null for the half-screen panel.
  if (panelViews().iconCancel) panelViews().iconCancel->setUserInteractionEnabled(false);
  if (panelViews().lightCancel) panelViews().lightCancel->setUserInteractionEnabled(false);
  _doHidePanelAndCallbackWithItem(nullptr);
}

void ZNSharePanelSelectUI::_doHidePanelAndCallbackWithItem(
    const std::shared_ptr<ZNShareItem>& item) {
  // The callback may let go of the picker's last owner; it lives until this step is done.
  const std::shared_ptr<ZNSharePanelSelectUI> self = shared_from_this();
  // The fade is only started here, so the callback runs while the panel is still visible.
  // deliverPick runs even when _hidePanelEase returns early, so the caller still gets an answer.
  _hidePanelEase();
  deliverPick(item);
}

void ZNSharePanelSelectUI::_showPanel(const std::shared_ptr<View>& panel) {
  if (!mayShow()) return;
  auto container = framePanel_.lock();
  auto mask = framePanelMask_.lock();
  if (!container || !mask || !panel) return;
  animationExecution_ = true;
  container->addSubview(panel);
  Rect frame = panel->frame();
  // Placed one panel height down before the animation block opens, this start position takes
  // effect at once; the move to 0 inside the block is what animates. The -1 leaves the animation's
  // duration at its default.
  frame.origin.y = frame.size.height;
  panel->setFrame(frame);
  parts::beginNamedBlock(parts::kShowAnimation, shared_from_this(), -1);
  frame.origin.y = 0;
  panel->setFrame(frame);
  mask->setAlpha(parts::kMaskAlpha);
  ViewAnimation::commitAnimations();
}

void ZNSharePanelSelectUI::_showPanelEase(const std::shared_ptr<View>& panel) {
  if (!mayShow()) return;
  auto container = framePanel_.lock();
  auto mask = framePanelMask_.lock();
  if (!container || !mask || !panel) return;
  animationExecution_ = true;
  // Blocks touches on the items as well until animationDidStop turns them on again. Like the alpha
  // of 0, it is set outside the block so that it is not part of the animation.
  panel->setUserInteractionEnabled(false);
  panel->setAlpha(0);
  container->addSubview(panel);
  parts::beginNamedBlock(parts::kShowAnimation, shared_from_this(), kFullScreenFadeSeconds);
  panel->setAlpha(1);
  mask->setAlpha(parts::kMaskAlpha);
  ViewAnimation::commitAnimations();
}

void ZNSharePanelSelectUI::_hidePanelEase() {
  if (!mayHide()) return;
  auto container = framePanel_.lock();
  auto mask = framePanelMask_.lock();
  if (!container || !mask) return;
  animationExecution_ = true;
  // beginFadeOut leaves its animation block open, so the commit that follows is required.
  parts::beginFadeOut(*mask, *container, shared_from_this(), kHideSeconds);
  ViewAnimation::commitAnimations();
}

void ZNSharePanelSelectUI::animationDidStop(const std::string& name, bool /*finished*/,
                                            void* /*context*/) {
  // The block's name tells a finished show from a finished hide. The finished flag is ignored, so
  // an interrupted animation also completes its step. Other names return early and leave
  // animationExecution_ as it was.
  if (name == parts::kShowAnimation) {
    if (panelViews().light) parts::startTurning(*panelViews().light);
    if (panelViews().panel) panelViews().panel->setUserInteractionEnabled(true);
    if (panelViews().iconCancel) panelViews().iconCancel->setUserInteractionEnabled(true);
    if (panelViews().lightCancel) panelViews().lightCancel->setUserInteractionEnabled(true);
    shown_ = true;
  } else if (name == parts::kHideAnimation) {
    finishHide();
  } else {
    return;
  }
  animationExecution_ = false;
}

void ZNSharePanelSelectUI::applicationWillEnterForeground() {
  // Entering the background took the light's animation off; it turns again on return.
  if (panelViews().light) parts::startTurning(*panelViews().light);
}

void ZNSharePanelSelectUI::_hidePanel() {
  if (!mayHide()) return;
  auto mask = framePanelMask_.lock();
  auto panel = panelViews().panel;
  if (!mask || !panel) return;
  animationExecution_ = true;
  // slideDown commits its own block, unlike beginFadeOut. It uses the hide name too, so
  // animationDidStop ends it through finishHide.
  parts::slideDown(*mask, *panel, shared_from_this());
}

}  // namespace tidora
