// The ads' sample main screen: its big line is this machine's memory in use, as `tidora status`
// gives it, in the middle of the screen's own area, between the navigation bar and the bottom
// bar.
#include "app/AdSampleScreen.h"

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace tidora::app {
namespace {

constexpr uint64_t kMachineBytes = 8ull << 30;

TEST(AdSampleScreenTest, TheMachinesUsedShareStandsInTheMiddleOfTheScreensArea) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1700000000.0};
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  const platform::ScopedSystemSource source(fake);
  const struct {
    uint64_t freeBytes;
    const char* text;
  } cases[] = {{kMachineBytes / 4, "75% used"}, {kMachineBytes / 4 * 3, "25% used"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fake->setMemory(platform::FakeSystemSource::memoryWith(kMachineBytes, c.freeBytes));
    auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
    const auto screen = AdSampleScreen::showIn(*window);
    window->layoutIfNeeded();
    const auto& label = *screen->usedLabel();
    EXPECT_EQ(label.text(), c.text);
    // The text is centred in its label, which spans the area below the bar and above the panel.
    const auto navigation = screen->navigationController();
    ASSERT_TRUE(navigation);
    const double top = navigation->navigationBar()
                           ->convertRect(navigation->navigationBar()->bounds(), nullptr)
                           .maxY();
    const double bottom = screen->panel()->convertRect(screen->panel()->bounds(), nullptr).minY();
    const auto shown = label.convertRect(label.bounds(), nullptr);
    EXPECT_DOUBLE_EQ(shown.midY(), (top + bottom) / 2);
    EXPECT_DOUBLE_EQ(shown.midX(), 160);
    window->setRootViewController(nullptr);
  }
  platform::RunLoop::main().runUntil([] { return false; }, 1);
}

}  // namespace
}  // namespace tidora::app
