// The web engine starts while the program's threads run (the run loop's, the queues', the HTTP
// client's), all of which read the environment: setenv beside another thread's getenv is
// undefined in the C library, so nothing the engine needs may be set then. This program
// watches every change of its environment (its definitions come before the C library's, for the
// engine's libraries too), and has a thread of its own reading it, as the app's queues do.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Display.h"
#include "platform/ui/WebView.h"

namespace {

std::atomic<bool> watching{false};
std::mutex changesMutex;
std::vector<std::string> changes;

// Notes a change of the variable `name`; a removal of one that is not there, or a setting that
// keeps the value there, changes nothing and is not noted.
void noteChange(const char* what, const char* name, bool changing) {
  if (!watching.load() || !changing) return;
  std::lock_guard lock(changesMutex);
  changes.push_back(std::string(what) + " " + name);
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) {
  using Real = int (*)(const char*, const char*, int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setenv"));
  noteChange("setenv", name, overwrite != 0 || std::getenv(name) == nullptr);
  return real(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) {
  using Real = int (*)(const char*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "unsetenv"));
  noteChange("unsetenv", name, std::getenv(name) != nullptr);
  return real(name);
}

extern "C" int putenv(char* text) {
  using Real = int (*)(char*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "putenv"));
  noteChange("putenv", text, true);
  return real(text);
}

namespace platform::ui {
namespace {

class Finished : public WebViewDelegate {
 public:
  void webViewDidFinishLoad(WebView&) override { ended = "finished"; }
  void didFailLoadWithError(WebView&, const WebError& error) override {
    ended = "failed: " + error.domain + " " + std::to_string(error.code);
  }
  std::string ended;
};

// On a machine without a screen the engine starts its own display and shows a page on it, and
// the environment stays as the program's start left it: no variable set or removed, DISPLAY
// still unset, the private display handed to the engine and its processes another way.
TEST(EngineEnvironmentTest, TheEngineStartsAndShowsAPageWithoutChangingTheEnvironment) {
  unsetenv("DISPLAY");
  std::atomic<bool> done{false};
  std::thread reader([&done] {
    while (!done.load()) (void)std::getenv("TIDORA_HOME");
  });
  watching.store(true);
  std::string why;
  const bool available = WebView::engineAvailable(&why);
  const auto delegate = std::make_shared<Finished>();
  std::shared_ptr<WebView> view;
  if (available) {
    view = WebView::create(Rect{0, 0, 320, 200});
    view->setDelegate(delegate);
    view->loadHTMLString("<p>page</p>", "http://127.0.0.1:9/");
    RunLoop::main().runUntil([&] { return !delegate->ended.empty(); }, 60);
  }
  watching.store(false);
  done.store(true);
  reader.join();

  ASSERT_TRUE(available) << why;
  EXPECT_EQ(delegate->ended, "finished");
  std::lock_guard lock(changesMutex);
  EXPECT_TRUE(changes.empty()) << ::testing::PrintToString(changes);
  EXPECT_EQ(std::getenv("DISPLAY"), nullptr);
  EXPECT_FALSE(displayName().empty());
}

}  // namespace
}  // namespace platform::ui
