/*
 * Drives a TextField from the outside and checks what it reports as well as what it holds. The
 * recording delegate, an editing-changed target and a text-did-change observer all write to one
 * log, so the order across the three channels is compared as a single list. takeLog empties that
 * log, and each comparison therefore covers only the steps since the last call. Focus and keyboard
 * state are shared by all inputs in the process, which is why TearDown drops the field and drains
 * the run loop before the next test starts.
 */
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/TextView.h"

namespace platform::ui {
namespace {

constexpr char kGrin[] = "\xF0\x9F\x98\x80";                          // 2 UTF-16 units
constexpr char kThumbsUpTone[] = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // 4 units, 1 character

// Writes down what the field asks and tells, and allows what the test says.
class RecordingFieldDelegate : public TextFieldDelegate {
 public:
  // The answer comes from allowBegin, but the question is logged first, so a refused start still
  // leaves "shouldBegin" with no "didBegin" after it.
  bool textFieldShouldBeginEditing(TextField&) override {
    log.push_back("shouldBegin");
    return allowBegin;
  }
  void textFieldDidBeginEditing(TextField&) override { log.push_back("didBegin"); }
  bool textFieldShouldEndEditing(TextField&) override {
    log.push_back("shouldEnd");
    return allowEnd;
  }
  void textFieldDidEndEditing(TextField&) override { log.push_back("didEnd"); }
  // Logs the range as location+length, then accepts the change if the resulting text fits
  // maxUnits. The replaced units are subtracted before the new ones are added: with a cap of 4,
  // typing kGrin after "abc" gives 3 - 0 + 2 = 5 and is refused.
  bool shouldChangeCharactersInRange(TextField& field, TextRange range,
                                     const std::string& replacement) override {
    log.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) +
                  " '" + replacement + "'");
    // A limit in UTF-16 units, the way screens capped their fields.
    return utf16Length(field.text()) - range.length + utf16Length(replacement) <= maxUnits;
  }
  bool textFieldShouldClear(TextField&) override {
    log.push_back("shouldClear");
    return allowClear;
  }
  // Resigns from inside the callback, so the end-of-editing entries land in the log after
  // "shouldReturn".
  bool textFieldShouldReturn(TextField& field) override {
    log.push_back("shouldReturn");
    field.resignFirstResponder();
    return true;
  }

  std::vector<std::string> log;
  bool allowBegin = true;
  bool allowEnd = true;
  bool allowClear = true;
  // Larger than any text used here, so nothing is refused for its length until a test lowers it.
  size_t maxUnits = 100;
};

// Members are destroyed in reverse order: changed_ goes before the delegate_ its callback writes
// to, and clock_ goes last.
class TextFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    field_->setDelegate(delegate_);
    field_->addTarget(
        this, [this](Control&) { delegate_->log.push_back("action changed"); },
        kControlEventEditingChanged);
    // Observes this field only. The cast names the field's View part, because an object with
    // several bases can have a different address for each of them.
    changed_ = NotificationCenter::defaultCenter().addObserver(
        kTextFieldTextDidChangeNotification, static_cast<const View*>(field_.get()),
        [this](const Notification&) { delegate_->log.push_back("notified"); });
  }
  void TearDown() override {
    // Dropped while the delegate and the loop still exist: a field that is still editing gives up
    // the focus in its destructor, and that queues one more delayed keyboard post for the run
    // below.
    field_.reset();
    // The keyboard's did-show and did-hide posts wait on the loop.
    RunLoop::main().runFor(1);
  }
  // Hands over the entries and leaves an empty log in one step.
  std::vector<std::string> takeLog() { return std::exchange(delegate_->log, {}); }

  platform::testing::ScopedVirtualClock clock_{VirtualClock().seconds()};
  std::shared_ptr<TextField> field_ = std::make_shared<TextField>(Rect::make(0, 0, 200, 31));
  std::shared_ptr<RecordingFieldDelegate> delegate_ = std::make_shared<RecordingFieldDelegate>();
  ObserverToken changed_;
};

// Three key presses make four units: 'a' goes in at 0, the emoji at 1, and 'b' at 3 because the
// emoji took 1 and 2. The cursor ends at 1 + 2 + 1 = 4, while typeText counts characters and
// returns 3.
TEST_F(TextFieldTest, TypingAsksWithUtf16RangesAndAnEmojiIsOneKeyPress) {
  EXPECT_EQ(field_->typeText(std::string("a") + kGrin + "b"), 3u);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{
                           "shouldBegin", "didBegin", "change 0+0 'a'", "action changed",
                           "notified", std::string("change 1+0 '") + kGrin + "'", "action changed",
                           "notified", "change 3+0 'b'", "action changed", "notified"}));
  EXPECT_EQ(field_->text(), std::string("a") + kGrin + "b");
  EXPECT_EQ(field_->selectedRange(), (TextRange{4, 0}));

  // The first delete removes 'b' as range 3+1, the second the whole emoji as 1+2, so no half of a
  // surrogate pair is left behind.
  ASSERT_TRUE(field_->deleteBackward());
  ASSERT_TRUE(field_->deleteBackward());
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"change 3+1 ''", "action changed", "notified",
                                                 "change 1+2 ''", "action changed", "notified"}));
  EXPECT_EQ(field_->text(), "a");
}

// `accepted` counts characters, as typeText returns them, whereas the cap counts UTF-16 units; the
// two differ as soon as an emoji is typed.
struct LimitCase {
  const char* name;
  std::string typed;
  size_t accepted;
  std::string text;
};

TEST_F(TextFieldTest, ADelegateCanCapTheTextInUtf16Units) {
  const std::vector<LimitCase> cases = {
      {"ASCII up to the cap", "abcdef", 4, "abcd"},
      {"an emoji that would pass the cap is refused whole", std::string("abc") + kGrin, 3, "abc"},
      {"an emoji that fits", std::string("ab") + kGrin + "c", 3, std::string("ab") + kGrin},
      {"a toned emoji counts four", std::string(kThumbsUpTone) + "x", 1, kThumbsUpTone},
      {"CJK counts one each", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\xE5\x90\x97", 4,
       "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6"},
  };
  // With 4 units, "ab" plus an emoji is exactly full and "c" would make 5. The toned emoji fills
  // the cap alone, so only one character is accepted, while four CJK characters fit at one unit
  // each.
  delegate_->maxUnits = 4;
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the text left by the previous case, which would otherwise use up part of the cap.
    field_->setText("");
    EXPECT_EQ(field_->typeText(c.typed), c.accepted);
    EXPECT_EQ(field_->text(), c.text);
  }
}

// In this text 'x' is unit 0, the emoji units 1 and 2, and 'y' unit 3. Range 2+1 would start on
// the emoji's second half and is refused; 1+2 covers it whole.
TEST_F(TextFieldTest, TypingReplacesTheSelectionAndRefusesRangesInsideACharacter) {
  field_->setText(std::string("x") + kGrin + "y");
  EXPECT_FALSE(field_->setSelectedRange(TextRange{2, 1})) << "half an emoji";
  ASSERT_TRUE(field_->becomeFirstResponder());
  ASSERT_TRUE(field_->setSelectedRange(TextRange{1, 2}));
  // Discards the entries from starting to edit, so the first one left is the change itself.
  takeLog();
  EXPECT_EQ(field_->typeText("-"), 1u);
  EXPECT_EQ(takeLog().front(), "change 1+2 '-'");
  EXPECT_EQ(field_->text(), "x-y");
  // "x-y" has three units, so from location 2 only one remains and the length 50 becomes 1.
  EXPECT_TRUE(field_->setSelectedRange(TextRange{2, 50})) << "clamped to the text";
  EXPECT_EQ(field_->selectedRange(), (TextRange{2, 1}));
}

// setText reaches neither the delegate, the target nor the observer; only typed changes do.
TEST_F(TextFieldTest, ProgramChangesTellNobodyAndNothingIsTypedWithoutEditing) {
  field_->setText("hello");
  EXPECT_TRUE(takeLog().empty());
  EXPECT_FALSE(field_->deleteBackward());
  delegate_->allowBegin = false;
  // typeText tries to start editing by itself, so the delegate is asked once and its refusal means
  // no character is accepted.
  EXPECT_EQ(field_->typeText("x"), 0u);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"shouldBegin"}));
  // The delegate would agree again here, so the refusal below comes from the disabled state alone.
  field_->setEnabled(false);
  delegate_->allowBegin = true;
  EXPECT_FALSE(field_->becomeFirstResponder());
  EXPECT_EQ(field_->text(), "hello");
}

TEST_F(TextFieldTest, OnlyOneInputEditsAndARefusingOneKeepsTheFocus) {
  auto other = std::make_shared<TextField>(Rect::make(0, 40, 200, 31));
  ASSERT_TRUE(field_->becomeFirstResponder());
  takeLog();
  // `other` has no delegate, so the log shows only the first field being made to resign.
  ASSERT_TRUE(other->becomeFirstResponder());
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"shouldEnd", "didEnd"}));
  EXPECT_FALSE(field_->isEditing());
  EXPECT_EQ(TextInput::focusedView(), other);

  ASSERT_TRUE(field_->becomeFirstResponder());
  delegate_->allowEnd = false;
  auto textView = std::make_shared<TextView>(Rect::make(0, 80, 200, 100));
  EXPECT_FALSE(textView->becomeFirstResponder()) << "the field's delegate keeps it editing";
  EXPECT_TRUE(field_->isEditing());

  auto screen = std::make_shared<View>(Rect::make(0, 0, 320, 480));
  // endEditing acts only on a focused view inside the root's tree, so the field has to be added
  // before the calls below mean anything.
  screen->addSubview(field_);
  EXPECT_FALSE(endEditing(*screen, false));
  // The delegate still refuses at this point; force ends the editing regardless.
  EXPECT_TRUE(endEditing(*screen, true));
  EXPECT_FALSE(field_->isEditing());
  EXPECT_EQ(TextInput::focusedView(), nullptr);
}

// The fixture holds the only owning pointer, so the reset destroys the field in the middle of
// editing. The second field must then get the focus without the destroyed one being asked to
// resign.
TEST_F(TextFieldTest, AFieldThatGoesAwayWhileEditingLeavesNoFocusBehind) {
  ASSERT_TRUE(field_->becomeFirstResponder());
  field_.reset();
  EXPECT_EQ(TextInput::focusedView(), nullptr);
  auto other = std::make_shared<TextField>();
  EXPECT_TRUE(other->becomeFirstResponder());
  other->resignFirstResponder();
}

// The exit event must fire exactly once, even though the delegate itself ends the editing during
// the return.
TEST_F(TextFieldTest, ReturnAsksTheDelegateAndTheUsualDelegateResigns) {
  int exits = 0;
  field_->addTarget(
      this, [&](Control&) { ++exits; }, kControlEventEditingDidEndOnExit);
  EXPECT_FALSE(field_->pressReturn()) << "not editing";
  field_->becomeFirstResponder();
  takeLog();
  EXPECT_TRUE(field_->pressReturn());
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"shouldReturn", "shouldEnd", "didEnd"}));
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(field_->isEditing());
}

// `visible` is also the expected result of the tap: a hidden button does nothing and leaves "abc"
// in place.
struct ClearCase {
  const char* name;
  TextFieldViewMode mode;
  bool editing;
  bool visible;
};

TEST_F(TextFieldTest, TheClearButtonShowsByItsModeAndClearsWithTheDelegatesLeave) {
  const std::vector<ClearCase> cases = {
      {"never", TextFieldViewMode::Never, true, false},
      {"while editing, editing", TextFieldViewMode::WhileEditing, true, true},
      {"while editing, idle", TextFieldViewMode::WhileEditing, false, false},
      {"unless editing, editing", TextFieldViewMode::UnlessEditing, true, false},
      {"unless editing, idle", TextFieldViewMode::UnlessEditing, false, true},
      {"always", TextFieldViewMode::Always, false, true},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.name);
    field_->setClearButtonMode(c.mode);
    field_->setText("abc");
    // Focus carries over from one case to the next, so each case sets its own state, including the
    // idle ones.
    if (c.editing) {
      field_->becomeFirstResponder();
    } else {
      field_->resignFirstResponder();
    }
    EXPECT_EQ(field_->isClearButtonVisible(), c.visible);
    EXPECT_EQ(field_->tapClearButton(), c.visible);
    EXPECT_EQ(field_->text(), c.visible ? "" : "abc");
    EXPECT_FALSE(field_->isClearButtonVisible()) << "no button over an empty text";
  }
  field_->setClearButtonMode(TextFieldViewMode::Always);
  field_->setText("abc");
  // The button is visible here, so the failed tap is due to the delegate's refusal and not to the
  // mode.
  delegate_->allowClear = false;
  EXPECT_FALSE(field_->tapClearButton());
  EXPECT_EQ(field_->text(), "abc");
}

TEST_F(TextFieldTest, TheKeyboardComesUpForTheFirstInputAndStaysUpWhileFocusMoves) {
  // Declared before the tokens, so it is still there when they are destroyed; the callbacks write
  // to it.
  std::vector<std::string> heard;
  std::vector<ObserverToken> tokens;
  for (const char* name :
       {kKeyboardWillShowNotification, kKeyboardDidShowNotification, kKeyboardWillHideNotification,
        kKeyboardDidHideNotification, kKeyboardWillChangeFrameNotification,
        kKeyboardDidChangeFrameNotification}) {
    tokens.push_back(NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [&heard](const Notification& n) {
          // Adds the top edge of the end frame to the name, which tells a raised keyboard from a
          // lowered one.
          const std::optional<Rect> frame = keyboardFrameEnd(n.userInfo);
          heard.push_back(n.name + (frame ? " y=" + std::to_string(int(frame->minY())) : ""));
        }));
  }
  // A raised keyboard starts its own height above the bottom edge; a lowered one starts at the
  // bottom edge, just off the screen.
  const int screen = static_cast<int>(DeviceProfile::current().screenHeight);
  const std::string up = " y=" + std::to_string(screen - static_cast<int>(kKeyboardHeight));
  const std::string down = " y=" + std::to_string(screen);

  auto other = std::make_shared<TextField>();
  field_->becomeFirstResponder();
  EXPECT_TRUE(isKeyboardShown());
  // One second outlasts the 0.25 second animation, so the delayed did-posts arrive before the
  // focus moves. The second run would bring out any post caused by the move.
  RunLoop::main().runFor(1);
  other->becomeFirstResponder();
  RunLoop::main().runFor(1);
  EXPECT_EQ(heard, (std::vector<std::string>{std::string(kKeyboardWillChangeFrameNotification) + up,
                                             std::string(kKeyboardWillShowNotification) + up,
                                             std::string(kKeyboardDidChangeFrameNotification) + up,
                                             std::string(kKeyboardDidShowNotification) + up}))
      << "moving between inputs keeps the keyboard up";
  heard.clear();
  // The loop does not run between resigning and editing again, so the delayed pair for the hide is
  // cancelled whole: the did-change-frame for the lowered position is missing too.
  other->resignFirstResponder();
  EXPECT_FALSE(isKeyboardShown());
  field_->becomeFirstResponder();  // up again before the hide finished: no did-hide
  RunLoop::main().runFor(1);
  EXPECT_EQ(heard,
            (std::vector<std::string>{std::string(kKeyboardWillChangeFrameNotification) + down,
                                      std::string(kKeyboardWillHideNotification) + down,
                                      std::string(kKeyboardWillChangeFrameNotification) + up,
                                      std::string(kKeyboardWillShowNotification) + up,
                                      std::string(kKeyboardDidChangeFrameNotification) + up,
                                      std::string(kKeyboardDidShowNotification) + up}));
  EXPECT_EQ(keyboardFrameEnd(Value()), std::nullopt);
}

}  // namespace
}  // namespace platform::ui
