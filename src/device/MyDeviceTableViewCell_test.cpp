// The device row cell: which views each kind gets, where, and in which font.
#include "src/device/MyDeviceTableViewCell.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"

namespace tidora {
namespace {

using platform::ui::Rect;

// Kinds 0 and 5 lie just outside the valid range and must come out with no label and no bar. An
// empty valueFont stands for the system font.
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
    // Tag 2 is left out because it marks the bar, which is an image view that labelWithTag would
    // not return; its presence is checked on the content view below.
    for (int tag : {1, 3, 4}) {
      if (cell.labelWithTag(tag)) tags.push_back(tag);
    }
    EXPECT_EQ(tags, c.labelTags);
    EXPECT_EQ(cell.contentView()->viewWithTag(MyDeviceTableViewCell::kBarTag) != nullptr, c.hasBar);
    // Kinds without a value label skip this block, so the frame and font in their cases are not
    // compared.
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

// A reading longer than the room beside its label shrinks, then is cut at its end, and never
// runs over the label; a short one stays where the cell puts it.
TEST(MyDeviceTableViewCellTest, AValueKeepsClearOfItsLabel) {
  struct Case {
    int kind;
    const char* value;
    bool shrinks;
    bool cut;
  };
  const Case cases[] = {
      {1, "vm", false, false},
      {1, "Debian GNU/Linux 12 (bookworm)", true, false},
      {4, "Quill Q7 Processor with a very long model name @ 2.40GHz", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    MyDeviceTableViewCell cell(c.kind, MyDeviceTableViewCell::reuseIdentifierForKind(c.kind));
    const auto label = cell.labelWithTag(MyDeviceTableViewCell::kLabelTag);
    const auto value = cell.labelWithTag(MyDeviceTableViewCell::kValueTag);
    // Both texts go in before the call, because keepValueBesideLabel measures the label's text as
    // it stands at that moment.
    label->setText("System Version");
    value->setText(c.value);
    cell.keepValueBesideLabel();

    // Measured here independently of the cell's own sum, so the gap check does not simply repeat
    // it.
    const double labelEnd =
        label->frame().origin.x + label->sizeThatFits(platform::ui::Size{1000, 1000}).width;
    EXPECT_GE(value->frame().origin.x, labelEnd + MyDeviceTableViewCell::kValueGap);
    // The cell's value frame starts at -4 and is 310 wide, so its end at 306 must survive the move
    // of its start.
    EXPECT_EQ(value->frame().maxX(), 306);
    // Lays the text out with the label's own options, which shows the size and the cut that result
    // from its frame and minimum font size. The labels are built at 14 points, so a smaller size
    // in the box means that the text shrank.
    const platform::ui::TextBox box = platform::ui::layoutText(value->text(), value->textOptions());
    EXPECT_LE(box.size.width, value->frame().size.width);
    EXPECT_EQ(box.fontSize < 14, c.shrinks);
    EXPECT_GE(box.fontSize, MyDeviceTableViewCell::kMinimumValueFontSize);
    EXPECT_EQ(box.truncated, c.cut);
  }
}

}  // namespace
}  // namespace tidora
