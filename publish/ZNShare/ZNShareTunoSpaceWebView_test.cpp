// The Tuno share's account where the web engine is involved: binding opens the client's login
// dialog for reading the user's basic information and sharing, and unbinding deletes the
// portal's cookies, whatever the case of their domain, and no one else's. A program of its own:
// it starts the web engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "platform/ui/HTTPCookieStorage.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/TunoZone/TunoZoneTestSupport.h"
#include "publish/ZNShare/ZNShareTunoSpaceOperation.h"

namespace tidora {
namespace {

using platform::ui::HTTPCookie;
using platform::ui::HTTPCookieStorage;

HTTPCookie tunoCookie(std::string name, std::string domain, std::string path = "/") {
  HTTPCookie made;
  made.name = std::move(name);
  made.value = "1";
  made.domain = std::move(domain);
  made.path = std::move(path);
  return made;
}

class TunoSpaceWebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // A skip in SetUp keeps the test body from running, but TearDown still runs, so it must cope
    // with a window that was never shown.
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    platform::ui::Application::shared().reset();
    window_->makeKeyAndVisible();
  }
  // The store is the process's: it is left empty, as it was found.
  void TearDown() override {
    HTTPCookieStorage& store = HTTPCookieStorage::sharedHTTPCookieStorage();
    for (const HTTPCookie& held : store.cookies()) store.deleteCookie(held);
    platform::RunLoop::main().runFor(1);
    platform::ui::Application::shared().reset();
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000};
  platform::FakeServer server_;
  // Takes server_ in its constructor, so it must stay declared after it; members are destroyed in
  // reverse order, so the server also outlives the roles.
  testing::TunoRolesAtServer roles_{server_};
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 480));
};

TEST_F(TunoSpaceWebTest, UnbindingDeletesOnlyThePortalsCookiesWhateverTheirCase) {
  // Upper case and a port in the override check both halves of the rule: the port must go and case
  // must not matter. The session and uin cookies then match, while the leading dot, the other host
  // and the longer name do not.
  platform::HostRoles::shared().setOverride("tunoportal", "http://TUNO.Example.test:8080");
  HTTPCookieStorage& store = HTTPCookieStorage::sharedHTTPCookieStorage();
  for (const HTTPCookie& cookie :
       {tunoCookie("session", "tuno.example.test"), tunoCookie("uin", "Tuno.Example.Test", "/x"),
        tunoCookie("subdomains", ".tuno.example.test"), tunoCookie("lirra", "lirra.example.test"),
        tunoCookie("near", "tuno.example.test.other")}) {
    ASSERT_TRUE(store.setCookie(cookie)) << cookie.name;
  }
  // A token and an open id are enough for the stored login to be taken in; no expiry is stored
  // here.
  platform::UserDefaults::standard().setString(ZNShareTunoSpaceOperation::kTokenKey, "tok");
  platform::UserDefaults::standard().setString(ZNShareTunoSpaceOperation::kOpenIdKey, "oid");

  const auto operation = ZNShareTunoSpaceOperation::create();
  ASSERT_TRUE(operation->isAccountBinded());
  operation->bindAccount(false);
  // Asking again reloads from the defaults, so this would also fail if the stored token and open
  // id had survived the unbinding.
  EXPECT_FALSE(operation->isAccountBinded());

  std::vector<std::string> left;
  for (const HTTPCookie& cookie : store.cookies()) left.push_back(cookie.name);
  // Sorted so the check does not depend on the order in which the store lists its cookies.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"lirra", "near", "subdomains"}));
}

TEST_F(TunoSpaceWebTest, BindingOpensTheLoginDialogForReadingAndSharing) {
  server_.route("GET", "/oauth20/m_grant", [](const platform::FakeRequest&) {
    platform::FakeResponse answer;
    answer.body = "<html><body>login</body></html>";
    answer.contentType = "text/html";
    return answer;
  });
  const auto operation = ZNShareTunoSpaceOperation::create();
  operation->bindAccount(true);
  // Returns the session that bindAccount used, since the operation makes only one.
  const auto auth = operation->_getAuth();
  ASSERT_TRUE(auth->loginDialog());
  EXPECT_EQ(auth->permissions(), (std::vector<std::string>{"read_basic_user_info", "post_share"}));
  EXPECT_TRUE(platform::ui::Application::shared().openedURLs().empty()) << "not in the browser";
  // The dialog loads its page while the main loop runs; a non-empty method shows that the request
  // has arrived, and the limit of 20 stops a hang.
  ASSERT_TRUE(platform::RunLoop::main().runUntil(
      [&] { return !server_.lastRequest("/oauth20/m_grant").method.empty(); }, 20));
  EXPECT_EQ(server_.lastRequest("/oauth20/m_grant").queryValue("scope"),
            "read_basic_user_info,post_share");
  // Ends the login so no dialog is left open when the fixture is torn down.
  auth->loginDialog()->cancel();
}

}  // namespace
}  // namespace tidora
