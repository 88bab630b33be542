// The warning panel of the storage-clean screen: a line saying that the clean may delete files,
// over a strip of the icons of the installed blacklisted apps. A tap on an icon hides the others,
// slides it to the strip's left edge and fades in the app's name and danger text beside it; the
// next touch in the panel's band collapses it again (and passes through). Touches are ignored by
// the whole application while either move runs.
//
// Create with BlacklistedAppsView::create. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "src/clean/BlacklistDetector.h"

namespace tidora {

class BlacklistedAppsView : public platform::ui::View {
 public:
  static constexpr int kFirstIconTag = 5678;
  static constexpr double kIconPitch = 51;
  static constexpr double kIconSide = 36;
  static constexpr double kSlideSeconds = 0.5;
  static constexpr double kFadeSeconds = 0.3;
  static constexpr double kCollapseSeconds = 0.3;
  // The band of the view's own coordinates in which it takes touches.
  static constexpr double kBandTop = -30;
  static constexpr double kBandBottom = 100;

  static std::shared_ptr<BlacklistedAppsView> create(const platform::ui::Rect& frame,
                                                     std::vector<BlacklistedApp> apps);

 private:
  struct Token {};

 public:
  BlacklistedAppsView(Token, const platform::ui::Rect& frame, std::vector<BlacklistedApp> apps);

  // The icon tapped: expands it, only while the view is collapsed and standing.
  void onClickIconButton(platform::ui::Button& icon);
  // Taken only in the band and while nothing moves; with an icon selected the touch is not taken
  // (hitTest collapses the view on it).
  bool pointInside(platform::ui::Point point, const platform::ui::Event* event) const override;
  std::shared_ptr<platform::ui::View> hitTest(platform::ui::Point point,
                                              const platform::ui::Event* event) override;
  // Puts the selected icon back and hides the texts; nothing when none is selected.
  void resetViewWithPoint(platform::ui::Point point);

  const std::vector<BlacklistedApp>& iconPathArray() const { return apps_; }
  bool isAnimationFinished() const { return isAnimationFinished_; }
  bool isResetViewFinished() const { return isResetViewFinished_; }
  int appTag() const { return appTag_; }
  const std::shared_ptr<platform::ui::ScrollView>& iconsScrollView() const {
    return iconsScrollView_;
  }
  const std::shared_ptr<platform::ui::Label>& detalLabel() const { return detalLabel_; }
  const std::shared_ptr<platform::ui::Label>& iconDangerousInfoLabel() const {
    return iconDangerousInfoLabel_;
  }
  // The icon of app `index` (from 0); null when there is none.
  std::shared_ptr<platform::ui::Button> iconButton(size_t index) const;

 private:
  void configDescriptionLabel();
  void configIcons();
  void configIconDangerousInfoLabel();
  void showDangerInfo();
  void resetFlag();
  std::weak_ptr<BlacklistedAppsView> weakSelf();

  std::vector<BlacklistedApp> apps_;
  bool isAnimationFinished_ = true;
  bool isResetViewFinished_ = true;
  std::shared_ptr<platform::ui::Label> iconDangerousInfoLabel_;
  std::shared_ptr<platform::ui::Label> detalLabel_;
  std::shared_ptr<platform::ui::ScrollView> iconsScrollView_;
  std::vector<std::shared_ptr<platform::ui::Button>> icons_;
  platform::ui::Rect appInitFrame_;
  int appTag_ = 0;
};

}  // namespace tidora
