// The row cell of the device information screen. Its kind (1 to 4) is its style and decides its
// views: a label and a value (kinds 1 and 4, which the screen builds), or a label, a share bar
// and a value (kinds 2 and 3, which it can show but nothing builds today). Views are found by
// tag: 1 the label, 2 the bar, 3 the bar's text, 4 the value.
//
// Held by std::shared_ptr. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace tidora {

class MyDeviceTableViewCell final : public platform::ui::TableViewCell {
 public:
  static constexpr int kLabelTag = 1;
  static constexpr int kBarTag = 2;
  static constexpr int kBarTextTag = 3;
  static constexpr int kValueTag = 4;

  // A cell of `kind` with no background view and no selection effect, and a separator line
  // "device_info_sep_line@2x.png" 4 points above its bottom. Kinds outside 1-4 get no views
  // but the separator.
  MyDeviceTableViewCell(int kind, std::string reuseIdentifier);

  // "DeviceInfoTableViewCell_<kind>".
  static std::string reuseIdentifierForKind(int kind);

  int kind() const { return kind_; }
  // The content view's label of `tag`, or null when this kind has none.
  std::shared_ptr<platform::ui::Label> labelWithTag(int tag) const;

  // Keeps the value (tag 4) clear of the label (tag 1) once both texts are set: the value ends
  // where it always does and starts kValueGap after the label's text, and its font shrinks down
  // to kMinimumValueFontSize to fit there, so a long reading (a system's release name, a
  // processor's model name) never runs over the label; what still does not fit is cut at its
  // end. Kinds without both views are left alone.
  static constexpr double kValueGap = 8;
  static constexpr double kMinimumValueFontSize = 10;
  void keepValueBesideLabel();

 private:
  void addLabel(int tag, const platform::ui::Rect& frame, const platform::ui::Font& font,
                platform::ui::TextAlignment alignment);
  void addBar(double trackWidth);

  int kind_;
};

}  // namespace tidora
