#include "src/common/ZNAppShareHost.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "publish/ZNShare/ZNShareHost.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

// From the app's first use on, the share framework beneath hears the app's own answers, read
// afresh at each question: the identity, the store links, the Lirra redirect of the server roles.
TEST(ZNAppShareHostTest, TheShareFrameworkHearsTheAppsOwnAnswers) {
  platform::testing::ScopedSandbox sandbox;
  platform::HostRoles& roles = platform::HostRoles::shared();
  const ZNApp& app = ZNApp::sharedInstance();
  roles.setOverride("appstore", "https://store.host-test.test");
  roles.setOverride("lirraredirect", "http://redirect.host-test.test/lirra/");
  const ZNShareHost host = ZNShareHost::current();
  EXPECT_EQ(host.version(), app.appVersion());
  EXPECT_EQ(host.id(), app.appId());
  EXPECT_EQ(host.storeHost(), "store.host-test.test");
  EXPECT_EQ(host.storePage(42), "http://store.host-test.test/cn/app/id42?ls=1&mt=8");
  EXPECT_EQ(host.lirraRedirect(), "http://redirect.host-test.test/lirra");
  roles.clearOverride("appstore");
  roles.clearOverride("lirraredirect");

  // No delegate of the app's own: no window of the app's, so the framework takes the key window.
  platform::ui::Application::shared().reset();
  ASSERT_TRUE(host.window);
  EXPECT_EQ(host.window(), nullptr);
}

}  // namespace
}  // namespace tidora
