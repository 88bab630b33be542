// The agreement page: opened from the overlay's link over the window's root and closed by its
// back button, laid out under the status bar from system version 7, and showing the agreement
// file of the user's language in the web engine.
#include "src/common/IntroductionEulaViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/common.h"
#include "src/common/AppDelegate.h"
#include "src/common/IntroductionEulaView.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::Rect;

class IntroductionEulaPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) {
      GTEST_SKIP() << "no web engine here: " << why;
    }
  }
  IntroductionEulaPageTest() : savedProfile_(platform::DeviceProfile::current()) {
    common::resetScreenCacheForTesting();
  }
  ~IntroductionEulaPageTest() override {
    platform::ui::Application::shared().setDelegate(nullptr);
    platform::DeviceProfile::setCurrent(savedProfile_);
    common::resetScreenCacheForTesting();
  }

  static void useSystemVersion(const std::string& version) {
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.systemVersion = version;
    platform::DeviceProfile::setCurrent(profile);
  }

  platform::testing::ScopedSandbox sandbox_;

 private:
  platform::DeviceProfile savedProfile_;
};

TEST_F(IntroductionEulaPageTest, TheLinkOpensThePageAndItsBackButtonClosesIt) {
  auto delegate = std::make_shared<AppDelegate>(AppDelegate::Screens{});
  platform::ui::Application::shared().setDelegate(delegate);
  delegate->makeWindow();
  auto& window = *delegate->window();
  auto root = std::make_shared<platform::ui::ViewController>();
  window.setRootViewController(root);
  auto overlay = configEulaView(*root->view());
  ASSERT_TRUE(overlay);
  platform::RunLoop::main().runFor(0.1);

  // The window's content is pushed aside from `from` while the page comes or goes.
  auto pushed = [&](const char* from) {
    for (const std::string& key : window.layer().animationKeys()) {
      auto transition =
          std::dynamic_pointer_cast<platform::ui::Transition>(window.layer().animationForKey(key));
      if (transition && transition->type() == platform::ui::kTransitionPush &&
          transition->subtype() == from) {
        return true;
      }
    }
    return false;
  };

  const Rect link = overlay->convertRect(overlay->eulaLinkButton()->frame(), &window);
  ASSERT_TRUE(window.tap({link.midX(), link.midY()}));
  auto page =
      std::dynamic_pointer_cast<IntroductionEulaViewController>(root->presentedViewController());
  ASSERT_TRUE(page);
  EXPECT_TRUE(pushed(platform::ui::kTransitionFromRight));
  platform::RunLoop::main().runFor(1);

  const Rect back = page->toolbar()->convertRect(page->backButton()->frame(), &window);
  ASSERT_TRUE(window.tap({back.midX(), back.midY()}));
  EXPECT_TRUE(pushed(platform::ui::kTransitionFromLeft));
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  // Reading the agreement is not accepting it: the overlay stays.
  EXPECT_TRUE(overlay->superview());
  EXPECT_FALSE(IntroductionEulaView::isUserAcceptedEula());
  window.setRootViewController(nullptr);
}

TEST_F(IntroductionEulaPageTest, ThePageLiesUnderTheStatusBarFromVersionSeven) {
  for (const char* version : {"6.1.3", "7.1.2"}) {
    SCOPED_TRACE(version);
    useSystemVersion(version);
    auto page = IntroductionEulaViewController::create();
    const double top = std::string(version) >= "7" ? 20 : 0;
    const double height = page->view()->bounds().height();
    EXPECT_EQ(page->toolbar()->frame(), Rect::make(0, top, 320, 44));
    EXPECT_EQ(page->webView()->frame(), Rect::make(0, top + 44, 320, height - top - 44));
  }
}

// A Traditional Chinese system reads the Traditional Chinese agreement and a Japanese one the
// English agreement: the page shows the file whose language matches.
TEST_F(IntroductionEulaPageTest, TheWebViewShowsTheAgreementOfTheLanguage) {
  const struct {
    const char* language;
    const char* file;
    const char* pageLanguage;
  } cases[] = {
      {"zh-Hans", "EULA_zh", "zh-Hans"},
      {"zh-Hant-TW", "EULA_tw", "zh-Hant"},
      {"ja", "EULA_enus", "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    platform::UserDefaults::standard().setObject("AppleLanguages", Value::Array{c.language});
    auto page = IntroductionEulaViewController::create();
    auto& web = *page->webView();
    const auto path = platform::Bundle::main().pathForResource(c.file, "html");
    ASSERT_TRUE(path);
    const std::string url = "file://" + path->string();
    EXPECT_EQ(web.url(), url);
    // The document itself tells when the file is in: isLoading() may read false for a moment
    // between the engine's go-ahead and the start of the load.
    auto eval = [&](const char* script) {
      return web.stringByEvaluatingJavaScriptFromString(script);
    };
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return eval("document.URL") == url && eval("document.readyState") == "complete"; },
        20));
    EXPECT_EQ(eval("document.documentElement.lang"), c.pageLanguage);
    EXPECT_NE(eval("document.body.textContent.length"), "0");
  }
}

}  // namespace
}  // namespace tidora
