// The scripted day docs/day-and-settings.md gives, as the launch reads it: a line it does not parse
// would end the run before the app starts, and a name drawn twice would leave one screen's PNG over
// the other's; and the milestone cards and the share picker it meets are drawn and put away where a
// user's finger would put them away, so that the rest of the day can be tapped.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/LaunchScript.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Button.h"
#include "publish/ZNShare/ForceShareView.h"
#include "src/clean/ShareCompleteView.h"

namespace tidora::app {
namespace {

using Kind = ScriptEvent::Kind;

std::vector<ScriptEvent> readTheDay() {
  std::string error;
  const auto text =
      platform::readFileString(platform::testing::sourcePath("scripts/day.txt"), &error);
  EXPECT_TRUE(text) << error;
  if (!text) return {};
  auto parsed = parseScript(*text);
  if (const auto* bad = std::get_if<std::vector<ScriptError>>(&parsed)) {
    ADD_FAILURE() << badLinesReport("scripts/day.txt", *bad);
    return {};
  }
  return std::get<std::vector<ScriptEvent>>(parsed);
}

TEST(ScriptedDayTest, TheReadmesDayParsesAndDrawsEachScreenUnderANameOfItsOwn) {
  const std::vector<ScriptEvent> events = readTheDay();
  ASSERT_FALSE(events.empty());
  std::set<std::string> names;
  std::set<Kind> kinds;
  for (const ScriptEvent& event : events) {
    kinds.insert(event.kind);
    if (event.kind == Kind::Screenshot) {
      EXPECT_TRUE(names.insert(event.text).second) << "drawn twice: " << event.text;
    }
  }
  // What docs/day-and-settings.md says the day does.
  for (Kind kind : {Kind::Answer, Kind::TapText, Kind::Background, Kind::Fetch, Kind::Advance,
                    Kind::OpenNotification, Kind::Screenshot}) {
    EXPECT_TRUE(kinds.contains(kind)) << static_cast<int>(kind);
  }
  EXPECT_EQ(events.back().kind, Kind::Terminate);
  // Its taps name English texts: it runs in English whatever the environment's language.
  EXPECT_EQ(events.front().kind, Kind::Language);
  EXPECT_EQ(events.front().text, "en");
}

// After the first clean and the first boost a milestone card covers the screen until its back
// button is tapped; the result's share button then shows the picker, which covers the screen
// until its cancel button is tapped. Each is drawn first.
TEST(ScriptedDayTest, TheDayDrawsAndClosesEachMilestoneCardAndTheSharePicker) {
  const std::vector<ScriptEvent> events = readTheDay();
  ASSERT_FALSE(events.empty());
  // The card stands at x 0 over the navigation's view, which fills the window.
  const auto card = ForceShareView::create(platform::ui::Rect::make(0, 0, 320, 568));
  const platform::ui::Rect back = card->backButton()->frame();
  const auto is = [&](size_t i, Kind kind, std::string_view text = {}) {
    return i < events.size() && events[i].kind == kind && (text.empty() || events[i].text == text);
  };
  // The event before `i` that is not a wait.
  const auto before = [&](size_t i) {
    while (i > 0 && events[i - 1].kind == Kind::Wait) --i;
    return i - 1;
  };
  const auto index = [&](Kind kind, std::string_view text) {
    for (size_t i = 0; i < events.size(); ++i) {
      if (is(i, kind, text)) return i;
    }
    return events.size();
  };

  std::vector<size_t> cardTaps;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind == Kind::TapPoint && back.contains(platform::ui::Point{events[i].x, events[i].y})) {
      cardTaps.push_back(i);
      EXPECT_TRUE(is(before(i), Kind::Screenshot)) << "the card is drawn first: " << events[i].line;
    }
  }
  ASSERT_EQ(cardTaps.size(), 2u);
  const size_t cleaned = index(Kind::TapText, "I know");
  const size_t memory = index(Kind::TapText, "Memory");
  EXPECT_LT(cleaned, cardTaps[0]);
  EXPECT_LT(cardTaps[0], memory);
  EXPECT_LT(memory, cardTaps[1]);

  size_t share = events.size();
  for (size_t i = cardTaps[1]; i < events.size(); ++i) {
    if (events[i].kind == Kind::TapTag && events[i].tag == ShareCompleteView::kShareButtonTag) {
      share = i;
      break;
    }
  }
  ASSERT_LT(share, events.size()) << "the boost's result is shared";
  platform::Bundle::setLanguage("en");
  const std::string cancel = platform::Bundle::main().localizedString("share_cancel_button_title");
  platform::Bundle::setLanguage("");
  size_t next = share + 1;
  while (next < events.size() && events[next].kind == Kind::Wait) ++next;
  EXPECT_TRUE(is(next, Kind::Screenshot)) << "the picker is drawn first";
  EXPECT_TRUE(is(next + 1, Kind::TapText, cancel)) << events[next + 1].source;
}

}  // namespace
}  // namespace tidora::app
