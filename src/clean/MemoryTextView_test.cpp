// The quick boost's result text: the figure with its unit and description, or the no-need line
// alone, whatever was shown before.
#include "src/clean/MemoryTextView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/clean/MainWidgetTestSupport.h"

namespace tidora {
namespace {

class MemoryTextViewTest : public testing::MainWidgetTest {};

TEST_F(MemoryTextViewTest, FigureOrNoNeedLine) {
  struct Case {
    const char* name;
    std::vector<int> updates;
    bool figure;
    const char* number;
  };
  const Case cases[] = {
      {"a figure", {312}, true, "312"},
      {"nothing freed", {0}, false, ""},
      {"a figure after the no-need line", {0, 4096}, true, "4096"},
      {"the no-need line after a figure", {25, 0}, false, "25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTextView view(platform::ui::Rect::make(150, 110, 120, 40));
    for (int megabytes : c.updates) view.updateView(megabytes);
    const double shown = c.figure ? 1 : 0;
    EXPECT_DOUBLE_EQ(view.numLabel()->alpha(), shown);
    EXPECT_DOUBLE_EQ(view.unitLabel()->alpha(), shown);
    EXPECT_DOUBLE_EQ(view.descLabel()->alpha(), shown);
    EXPECT_DOUBLE_EQ(view.noNeedLabel()->alpha(), 1 - shown);
    EXPECT_EQ(view.numLabel()->text(), c.number);
    EXPECT_FALSE(view.noNeedLabel()->text().empty());
  }
}

}  // namespace
}  // namespace tidora
