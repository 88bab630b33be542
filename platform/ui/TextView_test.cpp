#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform::ui
