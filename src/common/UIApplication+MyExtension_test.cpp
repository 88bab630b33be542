// The icon-badge helpers under the no-interrupt setting.
#include "src/common/UIApplication+MyExtension.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestSupport.h"
#include "src/common/AppSetting.h"

namespace tidora {
namespace {

using platform::ui::Application;

enum class Call { Set, Clear, Increase, Decrease };

// Each row puts a badge up, makes one helper call and compares the number left. With the setting
// on, every row expects 0, even when the call would have raised the number.
TEST(IconBadgeTest, TheNoInterruptSettingKeepsTheIconClean) {
  struct Case {
    const char* name;
    bool noInterrupt;
    int shown;  // the badge before the call
    Call call;
    // Not used by the Clear rows.
    int argument;
    int expected;
  };
  const Case cases[] = {
      {"set", false, 0, Call::Set, 3, 3},
      {"set while not to be interrupted", true, 0, Call::Set, 3, 0},
      {"set removes a badge while not to be interrupted", true, 5, Call::Set, 3, 0},
      {"clear", false, 4, Call::Clear, 0, 0},
      {"clear while not to be interrupted", true, 4, Call::Clear, 0, 0},
      {"increase", false, 2, Call::Increase, 3, 5},
      {"increase while not to be interrupted", true, 2, Call::Increase, 3, 0},
      {"decrease", false, 5, Call::Decrease, 2, 3},
      {"decrease below nothing", false, 1, Call::Decrease, 2, -1},
      {"decrease while not to be interrupted", true, 5, Call::Decrease, 2, 0},
  };
  for (const Case& c : cases) {
    platform::testing::ScopedSandbox sandbox;
    Application& application = Application::shared();
    application.reset();
    // The settings object is shared, so each row sets the flag itself instead of relying on what
    // the row before left.
    CAppSetting::sharedInstance().setBNoInterrupt(c.noInterrupt);
    // Set on the application directly, because the helper would turn the 5 of a no-interrupt row
    // into 0 before the call under test.
    application.setApplicationIconBadgeNumber(c.shown);
    switch (c.call) {
      case Call::Set:
        setIconBadgeNumber(application, c.argument);
        break;
      case Call::Clear:
        clearIconBadgeNumber(application);
        break;
      case Call::Increase:
        increase(application, c.argument);
        break;
      case Call::Decrease:
        decrease(application, c.argument);
        break;
    }
    EXPECT_EQ(application.applicationIconBadgeNumber(), c.expected) << c.name;
  }
  // The application object outlives this test; the reset keeps the last row's badge from later
  // ones.
  Application::shared().reset();
}

}  // namespace
}  // namespace tidora
