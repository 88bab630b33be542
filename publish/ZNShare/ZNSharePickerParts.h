// Pieces the pop-up and the panel pickers build alike: the dimming mask, the container, an item's
// cell, the title and cancel buttons, the named animation blocks, the hand-over of a pick and the
// turning light.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "publish/ZNShare/ZNShareSelectUIBase.h"

namespace platform::ui {
class Button;
class Label;
class View;
}  // namespace platform::ui

namespace tidora {
class ZNShareItem;
}  // namespace tidora

namespace tidora::sharepicker {

inline constexpr char kShowAnimation[] = "showShareView";
inline constexpr char kHideAnimation[] = "hideShareView";
inline constexpr double kMaskAlpha = 0.5;

// The main screen's bounds (W x H).
platform::ui::Rect screenBounds();
// True on a 4-inch (568-point) screen.
bool isTallScreen();
// The bundle's localized text for `key`.
std::string localized(const char* key);

// A control action that calls `step` on `owner` while it lives and does nothing once it is gone:
// the views hold their actions longer than a picker may live.
template <class T, class Owner>
platform::ui::Control::Action weakStep(const std::weak_ptr<T>& owner,
                                       void (Owner::*step)(platform::ui::Control&)) {
  return [owner, step](platform::ui::Control& sender) {
    if (auto self = owner.lock()) ((*self).*step)(sender);
  };
}

// Calls `owner`'s applicationWillEnterForeground on each return to the foreground while it lives;
// the owner removes the token.
template <class T>
platform::ObserverToken observeForeground(const std::weak_ptr<T>& owner) {
  return platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationWillEnterForegroundNotification, nullptr,
      [owner](const platform::Notification&) {
        if (auto self = owner.lock()) self->applicationWillEnterForeground();
      });
}

// A black, transparent control of `host`'s size at (0, 0), added to `host`; a touch down calls
// `onTouchDown`.
std::shared_ptr<platform::ui::Control> addMask(const std::shared_ptr<platform::ui::View>& host,
                                               platform::ui::Control::Action onTouchDown);

// A clear view of `frame` added to `host`; the picker's panel goes into it.
std::shared_ptr<platform::ui::View> addContainer(const std::shared_ptr<platform::ui::View>& host,
                                                 const platform::ui::Rect& frame);

// A centred white title of `fontSize` with a black shadow offset (1, 1) on a clear background
// that takes touches. It clips to its bounds: the full-width touch button laid inside it carries
// the item's picture, which must not draw over the neighbouring items.
std::shared_ptr<platform::ui::Label> itemTitleLabel(const platform::ui::Rect& frame,
                                                    const std::string& title, double fontSize);

// The look of an item cell: its button is 57 points square at the top centre, its title 67 x 25
// at `titleTop`.
struct ItemLook {
  double titleTop;
  double titleFontSize;
};

// An item's cell of `frame`: the picture button and, under it, the title whose full-width touch
// button picks the item too. `onSelect` runs for the picture, `onSelect1` for the title; both are
// registered with `target`.
std::shared_ptr<platform::ui::View> itemView(const std::shared_ptr<ZNShareItem>& item,
                                             const platform::ui::Rect& frame, const ItemLook& look,
                                             const void* target,
                                             platform::ui::Control::Action onSelect,
                                             platform::ui::Control::Action onSelect1);

// The "choice_share_style" heading: centred white 19-point text on a clear background.
std::shared_ptr<platform::ui::Label> choiceTitleLabel(const platform::ui::Rect& frame);

// The half-screen panel's cancel button: the "detail_nt_cancel_img" background, the "cancel"
// title in 21 points with a black shadow offset (1, 1); a tap calls `onCancel`.
std::shared_ptr<platform::ui::Button> cancelButton(const platform::ui::Rect& frame,
                                                   const void* target,
                                                   platform::ui::Control::Action onCancel);

// A clear, invisible cancel button laid over a picture; it takes no touches until the picker has
// shown, when the picker turns them on.
std::shared_ptr<platform::ui::Button> hiddenCancelButton(const platform::ui::Rect& frame,
                                                         const void* target,
                                                         platform::ui::Control::Action onCancel);

// Opens a named block with `delegate`, the ease-in curve and `seconds` (negative: the toolkit's
// default); the caller changes the properties and commits.
void beginNamedBlock(const char* name, std::shared_ptr<platform::ui::AnimationDelegate> delegate,
                     double seconds);

// Opens the hide block of `seconds` after telling the screens to bring back their share button;
// the mask and the container's panel fade out. The caller may change more and commits.
void beginFadeOut(platform::ui::View& mask, platform::ui::View& container,
                  std::shared_ptr<platform::ui::AnimationDelegate> delegate, double seconds);

// Slides `panel` down by its height and clears `mask` in a hide block of the toolkit's length.
void slideDown(platform::ui::View& mask, platform::ui::View& panel,
               std::shared_ptr<platform::ui::AnimationDelegate> delegate);

// Starts the light turning: 6 pi about z in 15 s, cumulative, without end, under "cycleImage".
void startTurning(platform::ui::View& light);

}  // namespace tidora::sharepicker

namespace tidora {

// What the pop-up and the panel pickers keep alike: the selection in hand, the show/hide state,
// the mask and container they put in the host view and the foreground observation.
class ZNSharePickerBase : public ZNShareSelectUIBase, public platform::ui::AnimationDelegate {
 public:
  ZNSharePickerBase(const ZNSharePickerBase&) = delete;
  ZNSharePickerBase& operator=(const ZNSharePickerBase&) = delete;

  const ZNShareSelectCallback& callback() const { return callback_; }
  void setCallback(ZNShareSelectCallback callback) { callback_ = std::move(callback); }
  const ZNShareSelectTag& tag() const { return tag_; }
  void setTag(ZNShareSelectTag tag) { tag_ = std::move(tag); }
  bool shown() const { return shown_; }
  bool animationExecution() const { return animationExecution_; }
  // The full-view dimming mask and the container; owned by the host view.
  std::shared_ptr<platform::ui::Control> framePanelMask() const { return framePanelMask_.lock(); }
  std::shared_ptr<platform::ui::View> framePanel() const { return framePanel_.lock(); }

  // ---- The steps the mask and the item buttons call ----
  // The mask's touch: a cancel.
  void _onFramePanelMask_touchDown(platform::ui::Control& sender);
  // An item's picture or title: the pick of the item the button carries.
  void _on_select(platform::ui::Control& sender);
  void _on_select1(platform::ui::Control& sender);
  // Starts the hide, then calls the callback (if any) with `item` and the tag, then clears both.
  virtual void _doHidePanelAndCallbackWithItem(const std::shared_ptr<ZNShareItem>& item) = 0;

 protected:
  ZNSharePickerBase() = default;
  ~ZNSharePickerBase() override = default;

  // Stops observing the foreground, clears the callback and tag and takes the container and the
  // mask off the host view; the pickers call it first when they go.
  void tearDown();
  // Takes the callback and tag out, then calls the callback (if any) with `item`: a pick is
  // delivered once, and the callback may start another selection.
  void deliverPick(const std::shared_ptr<ZNShareItem>& item);
  // A show starts only when hidden and idle, a hide only when shown and idle.
  bool mayShow() const { return !shown_ && !animationExecution_; }
  bool mayHide() const { return shown_ && !animationExecution_; }
  // The end of a hide: the container and the mask stay in the host view, hidden.
  void finishHide();

  std::weak_ptr<platform::ui::Control> framePanelMask_;
  std::weak_ptr<platform::ui::View> framePanel_;
  bool shown_ = false;
  bool animationExecution_ = false;
  ZNShareSelectCallback callback_;
  ZNShareSelectTag tag_;
  platform::ObserverToken foregroundObserver_;
};

}  // namespace tidora
