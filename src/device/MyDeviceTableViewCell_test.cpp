// The device row cell: which views each kind gets, where, and in which font.
#include "src/device/MyDeviceTableViewCell.h"

#include <gtest/gtest.h>

#include <vector>

namespace tidora {
namespace {

using platform::ui::Rect;

TEST(MyDeviceTableViewCellTest, ViewsOfEachKind) {
  struct Case {
    int kind;
    std::vector<int> labelTags;
    bool hasBar;
    Rect valueFrame;
    std::string valueFont;
  };
  const std::vector<Case> cases = {
      {1, {1, 4}, false, Rect::make(-4, 10.5, 310, 18), "Arial"},
      {2, {1, 4}, true, Rect::make(-4, 10.5, 310, 18), ""},
      {3, {1, 3, 4}, true, Rect::make(-4, 10.5, 310, 18), ""},
      {4, {1, 4}, false, Rect::make(-4, 10.5, 310, 20), ""},
      {0, {}, false, Rect{}, ""},
      {5, {}, false, Rect{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    MyDeviceTableViewCell cell(c.kind, MyDeviceTableViewCell::reuseIdentifierForKind(c.kind));
    EXPECT_EQ(cell.reuseIdentifier(), "DeviceInfoTableViewCell_" + std::to_string(c.kind));
    std::vector<int> tags;
    for (int tag : {1, 3, 4}) {
      if (cell.labelWithTag(tag)) tags.push_back(tag);
    }
    EXPECT_EQ(tags, c.labelTags);
    EXPECT_EQ(cell.contentView()->viewWithTag(MyDeviceTableViewCell::kBarTag) != nullptr, c.hasBar);
    if (auto value = cell.labelWithTag(MyDeviceTableViewCell::kValueTag)) {
      EXPECT_EQ(value->frame(), c.valueFrame);
      EXPECT_EQ(value->textAlignment(), platform::ui::TextAlignment::Right);
      EXPECT_EQ(value->font().isSystemFont(), c.valueFont.empty());
      if (!c.valueFont.empty()) {
        EXPECT_EQ(value->font().fontName(), c.valueFont);
      }
    }
    EXPECT_EQ(cell.selectionStyle(), platform::ui::TableViewCellSelectionStyle::None);
  }
}

}  // namespace
}  // namespace tidora
