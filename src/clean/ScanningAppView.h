// One app of the storage scan's strip: its icon with its name underneath. Its brightness follows
// the slot it stands in, which the strip tells by the width it gives it: the centre slot (60
// points) is lit in full, its neighbours (44) less, the outer and waiting slots (36) least.
//
// An app view made without an app is an empty slot: no icon, no name. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "src/common/PhoneAppsLoader.h"

namespace tidora {

class ScanningAppView : public platform::ui::View {
 public:
  static constexpr double kIconCornerRadius = 10;
  // The name is this wide, centred under the icon.
  static constexpr double kNameWidth = 60;

  // The icon and name of `app` (null: an empty slot) laid out for `frame`, with the brightness
  // of its width.
  static std::shared_ptr<ScanningAppView> create(const platform::ui::Rect& frame,
                                                 const MBAppInfo* app);

 private:
  struct Token {};

 public:
  ScanningAppView(Token, const platform::ui::Rect& frame);

  const std::shared_ptr<platform::ui::ImageView>& iconView() const { return iconView_; }
  const std::shared_ptr<platform::ui::Label>& textLabel() const { return textLabel_; }

  void configIconAlpha(double iconAlpha, double textAlpha);

 protected:
  // A new width is a new slot: the brightness of that slot, and the icon and name re-laid.
  void boundsSizeDidChange(platform::ui::Size oldSize) override;

 private:
  void setup(const MBAppInfo* app);
  void applySize();

  std::shared_ptr<platform::ui::ImageView> iconView_;
  std::shared_ptr<platform::ui::Label> textLabel_;
};

}  // namespace tidora
