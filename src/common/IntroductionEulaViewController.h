// The agreement page: the user agreement of the app bundle in the user's language ("EULA_zh" for
// Simplified Chinese, "EULA_tw" for Traditional Chinese, "EULA_enus" for every other language,
// each an html file), under the agreement's own toolbar with a back button. The overlay's link
// presents it over the window's root; the back button pushes it out to the left and dismisses
// it.
//
// Make with create(), which builds the page at once. Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "src/common/IntroductionEulaToolbar.h"

namespace tidora {

class IntroductionEulaViewController final : public platform::ui::ViewController {
 public:
  static std::shared_ptr<IntroductionEulaViewController> create();

  // The bundle resource of the agreement for the current language (of type "html").
  static std::string eulaResourceName();
  // Where that file lies in the bundle; nullopt when the bundle lacks it.
  static std::optional<std::filesystem::path> eulaFilePath();

  // The toolbar's back item: a custom arrow button titled in the user's language.
  std::shared_ptr<platform::ui::BarButtonItem> backBarButtonItem();
  // Closes the page: the window's content is pushed out to the left while the page is dismissed
  // without an animation of its own.
  void goBack();

  // Shows the agreement file, loading from creation on.
  const std::shared_ptr<platform::ui::WebView>& webView() const { return webView_; }
  const std::shared_ptr<IntroductionEulaToolbar>& toolbar() const { return toolbar_; }
  const std::shared_ptr<platform::ui::Button>& backButton() const { return backButton_; }
  // The space above the toolbar: the status bar's height on system version 7 and later, where
  // the page lies under it.
  static double topOffset();

 private:
  struct Passkey {};

 public:
  explicit IntroductionEulaViewController(Passkey) {}

 private:
  void configTopBar();
  void configEulaWebView();

  std::shared_ptr<platform::ui::WebView> webView_;
  std::shared_ptr<IntroductionEulaToolbar> toolbar_;
  std::shared_ptr<platform::ui::Button> backButton_;
};

}  // namespace tidora
