#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"

namespace platform::ui {
namespace {

constexpr char kGrin[] = "\xF0\x9F\x98\x80";  // 2 UTF-16 units

class TextViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The keyboard's did-show and did-hide posts wait on the loop.
    RunLoop::main().runFor(1);
  }
  platform::testing::ScopedVirtualClock clock_{VirtualClock().seconds()};
};

class RecordingTextViewDelegate : public TextViewDelegate {
 public:
  bool shouldChangeTextInRange(TextView&, TextRange range, const std::string& text) override {
    log.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) +
                  " '" + text + "'");
    return text != "!";
  }
  void textViewDidChange(TextView& view) override { log.push_back("didChange " + view.text()); }
  std::vector<std::string> log;
};

TEST_F(TextViewTest, TypingAsksWithUtf16RangesAndReportsEveryAcceptedChange) {
  auto view = std::make_shared<TextView>(Rect::make(0, 0, 200, 100));
  auto delegate = std::make_shared<RecordingTextViewDelegate>();
  view->setDelegate(delegate);
  view->setText(kGrin);
  EXPECT_TRUE(delegate->log.empty()) << "program changes tell nobody";
  EXPECT_EQ(view->typeText("a!\n"), 2u);
  EXPECT_EQ(delegate->log,
            (std::vector<std::string>{"change 2+0 'a'", std::string("didChange ") + kGrin + "a",
                                      "change 3+0 '!'", "change 3+0 '\n'",
                                      std::string("didChange ") + kGrin + "a\n"}));
  delegate->log.clear();
  view->setSelectedRange(TextRange{0, 0});
  EXPECT_FALSE(view->deleteBackward()) << "nothing before the cursor";
  view->setSelectedRange(TextRange{2, 0});
  EXPECT_TRUE(view->deleteBackward());
  EXPECT_EQ(delegate->log.front(), "change 0+2 ''");
  view->resignFirstResponder();
}

TEST_F(TextViewTest, AReadOnlyTextViewNeverEditsAndTheContentFollowsTheText) {
  auto view = std::make_shared<TextView>(Rect::make(0, 0, 200, 60));
  view->setEditable(false);
  EXPECT_FALSE(view->becomeFirstResponder());
  EXPECT_EQ(view->typeText("x"), 0u);
  const double empty = view->contentSize().height;
  view->setText("one\ntwo\nthree\nfour\nfive\nsix");
  EXPECT_GT(view->contentSize().height, empty);
  EXPECT_GT(view->contentSize().height, view->bounds().height()) << "long text scrolls";
}

// A long text in a short view: 150 wide characters, more than two views high at this width.
std::string longWideText() {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "\xE4\xB8\x80";  // U+4E00, 3 bytes, 1 UTF-16 unit
  return text;
}

// While editing, the caret's line stays in sight: at the end of a long text the view shows its
// last line, with the caret at the start it shows the first, and a text the view does not edit
// stays where the user left it.
TEST_F(TextViewTest, EditingKeepsTheCaretsLineInSight) {
  struct Case {
    const char* name;
    std::function<void(TextView&)> act;
    bool atEnd;  // the view shows the content's end, else its start
  };
  const Case cases[] = {
      {"editing starts", [](TextView& view) { view.becomeFirstResponder(); }, true},
      {"not editing", [](TextView&) {}, false},
      {"typing a line break",
       [](TextView& view) {
         view.becomeFirstResponder();
         view.setContentOffset(Point{0, 0}, false);
         view.typeText("\n");
       },
       true},
      {"the caret moves to the start",
       [](TextView& view) {
         view.becomeFirstResponder();
         view.setSelectedRange(TextRange{0, 0});
       },
       false},
      {"the view gets shorter",
       [](TextView& view) {
         view.becomeFirstResponder();
         view.setFrame(Rect::make(0, 0, 200, 50));
       },
       true},
      {"the text is cleared",
       [](TextView& view) {
         view.becomeFirstResponder();
         view.setText("");
       },
       false},
  };
  // One paragraph that wraps, and a pasted list of a thousand short lines, laid out in pieces.
  std::string manyLines;
  for (int i = 0; i < 1000; ++i) manyLines += "line\n";
  for (const std::string& text : {longWideText(), manyLines}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(text.size());
      auto view = std::make_shared<TextView>(Rect::make(0, 0, 200, 100));
      view->setFont(Font::systemFontOfSize(16));
      view->setText(text);
      ASSERT_GT(view->contentSize().height, 2 * view->bounds().height());
      c.act(*view);
      const double end = view->contentSize().height - view->bounds().height();
      EXPECT_DOUBLE_EQ(view->contentOffset().y, c.atEnd ? std::max(end, 0.0) : 0.0);
      view->resignFirstResponder();
    }
  }
}

}  // namespace
}  // namespace platform::ui
