// The walks through the settings screens that docs/day-and-settings.md gives, as the launch reads
// them: a line it does not parse would end the run before the app starts, a name drawn twice would
// leave one screen's PNG over another's, a text the app does not show in the walk's language stops
// the run at that tap, and a tap given by its place must land on the button or switch it means.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/LaunchScript.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Button.h"
#include "publish/ZNCommon/TDNavigationBar.h"
#include "publish/ZNShare/kAppConnectViewController.h"
#include "src/device/SettingViewController.h"
#include "src/device/ShareSettingViewController.h"
#include "src/device/ZNTableViewChargePlanCell.h"

namespace tidora::app {
namespace {

using Kind = ScriptEvent::Kind;
using platform::ui::Point;
using platform::ui::Rect;

struct SettingsWalk {
  const char* path;
  const char* language;
  bool bindsAnAccount;  // only a Simplified Chinese interface lists the share accounts
};
constexpr SettingsWalk kSettingsWalks[] = {
    {"scripts/settings.txt", "zh-Hans", true},
    {"scripts/settings-en.txt", "en", false},
};

// The main screens' bars and the settings' bar stand under the 20-point status bar.
constexpr double kSettingsStatusBarHeight = 20;
constexpr double kSettingsBarHeight = 44;

std::vector<ScriptEvent> readSettingsWalk(const char* path) {
  std::string error;
  const auto text = platform::readFileString(platform::testing::sourcePath(path), &error);
  EXPECT_TRUE(text) << error;
  if (!text) return {};
  auto parsed = parseScript(*text);
  if (const auto* bad = std::get_if<std::vector<ScriptError>>(&parsed)) {
    ADD_FAILURE() << badLinesReport(path, *bad);
    return {};
  }
  return std::get<std::vector<ScriptEvent>>(parsed);
}

// The index of the first event at or after `from` that is not a wait.
size_t skipWaits(const std::vector<ScriptEvent>& events, size_t from) {
  while (from < events.size() && events[from].kind == Kind::Wait) ++from;
  return from;
}

// The texts a walk may tap in `language`: the storage reminder's time, the editor's repeat row,
// Monday in the picker, the feedback and share rows, the memory tab.
std::set<std::string> tappableTexts(const std::string& language) {
  platform::Bundle::setLanguage(language);
  const platform::Bundle& bundle = platform::Bundle::main();
  std::set<std::string> texts{"21:30",
                              bundle.localizedString("alarm_repeat_title"),
                              bundle.localizedString("setting_feedback_title"),
                              bundle.localizedString("setting_share_setting_title"),
                              bundle.localizedString("newMemoeyCleaning_Titile")};
  std::istringstream days(bundle.localizedString("calendar_weekdays"));
  std::string day;
  for (int i = 0; std::getline(days, day, ';'); ++i) {
    if (i == 1) texts.insert(day);
  }
  platform::Bundle::setLanguage("");
  return texts;
}

TEST(ScriptedSettingsTest, EachWalkParsesDrawsEachScreenOnceAndTapsTextsOfItsLanguage) {
  for (const SettingsWalk& walk : kSettingsWalks) {
    SCOPED_TRACE(walk.path);
    const std::vector<ScriptEvent> events = readSettingsWalk(walk.path);
    ASSERT_FALSE(events.empty());
    const std::set<std::string> texts = tappableTexts(walk.language);
    std::set<std::string> names;
    for (const ScriptEvent& event : events) {
      if (event.kind == Kind::Screenshot) {
        EXPECT_TRUE(names.insert(event.text).second) << "drawn twice: " << event.text;
      }
      if (event.kind == Kind::TapText) {
        EXPECT_TRUE(texts.contains(event.text)) << "not shown in " << walk.language << ": "
                                                << event.source;
      }
    }
    // The walk runs in the language of the texts it taps, whatever the environment's.
    EXPECT_EQ(events.front().kind, Kind::Language);
    EXPECT_EQ(events.front().text, walk.language);
    // The fresh home's one live message is answered before anything is tapped.
    const size_t first = skipWaits(events, 1);
    ASSERT_LT(first + 1, events.size());
    EXPECT_EQ(events[first].kind, Kind::Screenshot);
    EXPECT_EQ(events[first + 1].kind, Kind::Answer);
    EXPECT_EQ(events.back().kind, Kind::Terminate);
  }
}

// Only the Chinese walk has the share row: its bind button, found by its tag, opens the
// account-connect screen, which is drawn and then closed by its back button.
TEST(ScriptedSettingsTest, OnlyTheChineseWalkBindsAnAccountAndClosesTheConnectScreen) {
  const auto connect = kAppConnectViewController::create();
  connect->view();
  ASSERT_TRUE(connect->backwordButton());
  const Rect back = connect->backwordButton()->frame();
  for (const SettingsWalk& walk : kSettingsWalks) {
    SCOPED_TRACE(walk.path);
    const std::vector<ScriptEvent> events = readSettingsWalk(walk.path);
    platform::Bundle::setLanguage(walk.language);
    const std::string shareRow =
        platform::Bundle::main().localizedString("setting_share_setting_title");
    platform::Bundle::setLanguage("");
    size_t binds = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_FALSE(!walk.bindsAnAccount && events[i].kind == Kind::TapText &&
                   events[i].text == shareRow)
          << events[i].source;
      if (events[i].kind != Kind::TapTag) continue;
      ++binds;
      EXPECT_EQ(events[i].tag, ShareSettingViewController::kButtonTagBase) << "the first account";
      const size_t drawn = skipWaits(events, i + 1);
      ASSERT_LT(drawn + 1, events.size());
      EXPECT_EQ(events[drawn].kind, Kind::Screenshot) << "the connect screen is drawn first";
      const ScriptEvent& close = events[drawn + 1];
      EXPECT_EQ(close.kind, Kind::TapPoint);
      EXPECT_TRUE(back.contains(Point{close.x, close.y})) << close.source;
    }
    EXPECT_EQ(binds, walk.bindsAnAccount ? 1u : 0u);
  }
}

// A tap by place is one of: a main screen's settings button, a bar's back button, the memory
// reminder's switch (the second plan row, under the section header), or the connect screen's
// back button right after the bind. Each walk opens the settings from both main screens and
// flips the switch once.
TEST(ScriptedSettingsTest, TapsByPlaceLandOnTheButtonsAndTheSwitchTheyMean) {
  const auto onBar = [](const Rect& frame) {
    return Rect::make(frame.origin.x, frame.origin.y + kSettingsStatusBarHeight, frame.size.width,
                      frame.size.height);
  };
  const auto mainBar = TDNavigationBar::configNavigationBar(nullptr, [] {}, [] {}, "");
  const Rect settingsButton = onBar(mainBar->rightButton()->frame());
  const auto backBar = TDNavigationBar::configNavigationBar(nullptr, [] {}, "");
  const Rect backButton = onBar(backBar->leftButton()->frame());

  ZNTableViewChargePlanCell row("12:30");
  row.layoutIfNeeded();
  const double secondPlanRow = kSettingsStatusBarHeight + kSettingsBarHeight + SettingViewController::kHeaderHeight +
                               SettingViewController::kPlanRowHeight;
  Rect memorySwitch = row.switchControl()->convertRect(row.switchControl()->bounds(), &row);
  memorySwitch.origin.y += secondPlanRow;

  for (const SettingsWalk& walk : kSettingsWalks) {
    SCOPED_TRACE(walk.path);
    const std::vector<ScriptEvent> events = readSettingsWalk(walk.path);
    int settings = 0;
    int switches = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      const ScriptEvent& event = events[i];
      if (event.kind != Kind::TapPoint) continue;
      const Point point{event.x, event.y};
      const size_t before = [&] {
        size_t j = i;
        while (j > 0 && (events[j - 1].kind == Kind::Wait || events[j - 1].kind == Kind::Screenshot)) {
          --j;
        }
        return j == 0 ? events.size() : j - 1;
      }();
      if (before < events.size() && events[before].kind == Kind::TapTag) continue;  // the connect screen's, checked above
      if (settingsButton.contains(point)) {
        ++settings;
      } else if (memorySwitch.contains(point)) {
        ++switches;
      } else {
        EXPECT_TRUE(backButton.contains(point)) << "lands on nothing it means: " << event.source;
      }
    }
    EXPECT_EQ(settings, 2);
    EXPECT_EQ(switches, 1);
  }
}

}  // namespace
}  // namespace tidora::app
