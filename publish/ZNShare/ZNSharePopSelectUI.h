// The pop-up picker (type 2): a short panel with the items three to a row and a cancel button
// that slides up from the bottom of the host view over a dimming mask. The memory-boost and
// storage-clean screens show it.
//
// States: hidden -> showing (sliding in) -> shown -> hiding -> hidden. A show is ignored unless
// the picker is hidden and idle, a hide unless it is shown and idle; so a cancel while the panel
// still slides in is delivered at once without a hide, and the views go with the picker. The
// pick is delivered once, before the hide ends.
//
// The class keeps the panel view and cancel button it built last: the show, hide and
// end-of-animation steps act on them, so one pop-up at a time may be on screen.
//
// Identities made by create(). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Geometry.h"
#include "publish/ZNShare/ZNSharePickerParts.h"

namespace platform::ui {
class Button;
class Control;
class Label;
class View;
}  // namespace platform::ui

namespace tidora {

// Posted (no object) at the start of every hide of the pop-up and the panel.
inline constexpr char kShowChargeShareButtonNotification[] = "showChargeShareButton";

class ZNSharePopSelectUI : public ZNSharePickerBase,
                           public std::enable_shared_from_this<ZNSharePopSelectUI> {
 public:
  // Geometry of the panel, in points.
  static constexpr double kPanelHeight = 183;
  static constexpr double kItemWidth = 102;
  static constexpr double kItemHeight = 73;
  static constexpr double kItemLeft = 10;
  static constexpr double kItemTop = 22;
  static constexpr double kShowSeconds = 0.2;
  static constexpr double kHideSeconds = 0.2;

  static std::shared_ptr<ZNSharePopSelectUI> create();
  // Stops observing the foreground, clears the callback and tag, takes the container and the
  // mask off the host view and lets go of the class-wide views.
  ~ZNSharePopSelectUI() override;
  ZNSharePopSelectUI(const ZNSharePopSelectUI&) = delete;
  ZNSharePopSelectUI& operator=(const ZNSharePopSelectUI&) = delete;

  // Builds the panel, the mask and the container in `view` and slides the panel in; the payload
  // is not read. The callback hears the tapped item, or null for the cancel button and the mask.
  void selectEX(const ZNShareItemList& items, const std::shared_ptr<platform::ui::View>& view,
                const ZNShareData& data, ZNShareSelectCallback callback,
                ZNShareSelectTag tag) override;

  // The class-wide views of the pop-up built last (null before any, and after it is destroyed).
  static std::shared_ptr<platform::ui::View> classPanelView();
  static std::shared_ptr<platform::ui::Button> classCancelButton();

  // ---- The steps touches, animation ends and notifications call ----
  std::shared_ptr<platform::ui::View> _createPanelWithFrame(const platform::ui::Rect& frame);
  std::shared_ptr<platform::ui::View> _createItemView(const std::shared_ptr<ZNShareItem>& item,
                                                      const platform::ui::Rect& frame);
  void onClickCancelButton(platform::ui::Control& sender);
  void _doHidePanelAndCallbackWithItem(const std::shared_ptr<ZNShareItem>& item) override;
  void _showPanelEase(const std::shared_ptr<platform::ui::View>& panel);
  void _hidePanelEase();
  void animationDidStop(const std::string& name, bool finished, void* context) override;
  void applicationWillEnterForeground();

  // ---- Steps nothing calls: the panel's builders and cancel, and a slide-down hide ----
  std::shared_ptr<platform::ui::Label> _createTitleLabelWithFrame(const platform::ui::Rect& frame);
  std::shared_ptr<platform::ui::Button> _createCancelButtonWithFrame(
      const platform::ui::Rect& frame);
  std::shared_ptr<platform::ui::Button> _createCancelButtonEXWithFrame(
      const platform::ui::Rect& frame);
  void _on_cancel(platform::ui::Control& sender);
  void _hidePanel();

 protected:
  ZNSharePopSelectUI() = default;
};

}  // namespace tidora
