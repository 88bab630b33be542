// The panel picker (type 1). The plain selection shows a half-screen panel at the bottom of the
// host view: a title, the items three to a row and a cancel button. The extended one fills the
// screen: the payload's headline, description and icon under a slowly turning light, the items
// in rows near the bottom; tapping the icon or the light cancels, once the panel has faded in.
//
// States, the class-wide views and the one-at-a-time rule as for ZNSharePopSelectUI; the class
// keeps its panel view, light image view and two full-area cancel buttons.
//
// Identities made by create(). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Geometry.h"
#include "publish/ZNShare/ZNSharePickerParts.h"
#include "publish/ZNShare/ZNSharePopSelectUI.h"

namespace platform::ui {
class Button;
class Control;
class ImageView;
class Label;
class View;
}  // namespace platform::ui

namespace tidora {

class ZNSharePanelSelectUI : public ZNSharePickerBase,
                             public std::enable_shared_from_this<ZNSharePanelSelectUI> {
 public:
  static constexpr double kItemWidth = 102;
  static constexpr double kFullScreenFadeSeconds = 0.5;
  static constexpr double kHideSeconds = 0.5;
  // The light turns three times (6 pi) in this many seconds, without end.
  static constexpr double kLightTurnSeconds = 15;
  static constexpr char kLightAnimationKey[] = "cycleImage";

  static std::shared_ptr<ZNSharePanelSelectUI> create();
  // Stops observing the foreground, clears the callback and tag, takes the container and the
  // mask off the host view and forgets the light.
  ~ZNSharePanelSelectUI() override;
  ZNSharePanelSelectUI(const ZNSharePanelSelectUI&) = delete;
  ZNSharePanelSelectUI& operator=(const ZNSharePanelSelectUI&) = delete;

  // The half-screen panel, ceil(items / 3) * 102 + 97 points high, at the bottom of `view`.
  void select(const ZNShareItemList& items, const std::shared_ptr<platform::ui::View>& view,
              ZNShareSelectCallback callback, ZNShareSelectTag tag) override;
  // The full-screen panel showing the payload's strTitle, strDescirption, imgIcon and (without an
  // icon) its title.
  void selectEX(const ZNShareItemList& items, const std::shared_ptr<platform::ui::View>& view,
                const ZNShareData& data, ZNShareSelectCallback callback,
                ZNShareSelectTag tag) override;

  // The class-wide views of the panel built last (null before any, the light also after the
  // panel is destroyed and for the half-screen form).
  static std::shared_ptr<platform::ui::View> classPanelView();
  static std::shared_ptr<platform::ui::ImageView> classLightView();
  static std::shared_ptr<platform::ui::Button> classIconCancelButton();
  static std::shared_ptr<platform::ui::Button> classLightCancelButton();

  // ---- The steps touches, animation ends and notifications call ----
  std::shared_ptr<platform::ui::View> _createPanelWithFrame(const platform::ui::Rect& frame);
  std::shared_ptr<platform::ui::Label> _createTitleLabelWithFrame(const platform::ui::Rect& frame);
  std::shared_ptr<platform::ui::View> _createItemView(const std::shared_ptr<ZNShareItem>& item,
                                                      const platform::ui::Rect& frame,
                                                      bool isHalfScreen);
  std::shared_ptr<platform::ui::Button> _createCancelButtonWithFrame(
      const platform::ui::Rect& frame);
  std::shared_ptr<platform::ui::Button> _createCancelButtonEXWithFrame(
      const platform::ui::Rect& frame);
  void _on_cancel(platform::ui::Control& sender);
  void _doHidePanelAndCallbackWithItem(const std::shared_ptr<ZNShareItem>& item) override;
  void _showPanel(const std::shared_ptr<platform::ui::View>& panel);
  void _showPanelEase(const std::shared_ptr<platform::ui::View>& panel);
  void _hidePanelEase();
  void animationDidStop(const std::string& name, bool finished, void* context) override;
  void applicationWillEnterForeground();

  // ---- A step nothing calls: a slide-down hide ----
  void _hidePanel();

 protected:
  ZNSharePanelSelectUI() = default;

 private:
  void storeSelection(ZNShareSelectCallback callback, ZNShareSelectTag tag);
  void attach(const std::shared_ptr<platform::ui::View>& host, const platform::ui::Rect& frame);
};

}  // namespace tidora
