// The feature introduction and the user agreement: both pages of the introduction with the
// storage-clean module, its one page without it, the agreement overlay ticked and unticked, and
// the agreement page in each language, on the 4-inch screen.
//
// The introduction reads the remote switch from the sandbox, and the agreement page the language
// from the user defaults, so their pages are drawn in a scratch home of their own: the gallery
// never writes switches into the user's home, and the user's settings do not change the pages.
#include <fmt/core.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "src/common/IntroductionEulaView.h"
#include "src/common/IntroductionEulaViewController.h"
#include "src/common/IntroductionViewController.h"
#include "src/common/RemoteSwitchConfig.h"

namespace {

using platform::ui::Rect;

// A temporary sandbox home holding the switch "i.s.c" as given, for as long as it lives; the
// previous home and its switches come back afterwards.
class ScratchHome {
 public:
  explicit ScratchHome(bool clearModule) {
    if (!home_->ready()) return;
    auto& switches = tidora::RemoteSwitchConfigManager::sharedSingleton();
    switches.saveToCurrentConfig(platform::Value::Dictionary{{"i.s.c", clearModule}});
    switches.loadCurrentConfig();
  }
  ~ScratchHome() {
    const bool wasReady = home_->ready();
    home_.reset();  // the previous home first, then its switches
    if (wasReady) tidora::RemoteSwitchConfigManager::sharedSingleton().loadCurrentConfig();
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  bool ready() const { return home_ && home_->ready(); }

 private:
  std::optional<tidora::app::GalleryScratchHome> home_{std::in_place};
};

void writeIntroduction(const std::filesystem::path& dir, bool clearModule, int page,
                       const char* file) {
  ScratchHome home(clearModule);
  if (!home.ready()) {
    platform::print(stderr, "tidora: no scratch home for the gallery page {}\n", file);
    return;
  }
  auto window = tidora::app::galleryWindow(568);
  auto intro = tidora::IntroductionViewController::create();
  window->addSubview(intro->view());
  intro->scrollView()->setContentOffset({tidora::IntroductionViewController::kPageWidth * page, 0});
  intro->scrollViewDidEndDecelerating(*intro->scrollView());
  tidora::app::writeGalleryPng(*window, dir, file);
  intro->view()->removeFromSuperview();
}

void writeOverlay(const std::filesystem::path& dir, bool ticked, const char* file) {
  auto window = tidora::app::galleryWindow(568);
  auto overlay =
      tidora::IntroductionEulaView::create(tidora::IntroductionEulaView::kFrameOverMemoryBoost);
  if (!ticked) overlay->userSwitchEulaState();
  window->addSubview(overlay);
  tidora::app::writeGalleryPng(*window, dir, file);
}

// The agreement page in `language` once its file is in the web view. Nothing is written when the
// page cannot be shown (no web engine, the file did not load): a blank page would only mislead.
void writeAgreementPage(const std::filesystem::path& dir, const char* language) {
  const std::string file = fmt::format("eulaPage-{}.png", language);
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) {
    platform::print(stderr, "tidora: the gallery page {} needs the web engine: {}\n", file, why);
    return;
  }
  // A scratch home, so that no language the user's defaults name picks another file.
  ScratchHome home(true);
  platform::Bundle::setLanguage(language);
  auto window = tidora::app::galleryWindow(568);
  auto page = tidora::IntroductionEulaViewController::create();
  page->view()->setFrame(window->bounds());
  window->addSubview(page->view());
  auto& web = *page->webView();
  const std::string url = web.url();
  auto eval = [&](const char* script) {
    return web.stringByEvaluatingJavaScriptFromString(script);
  };
  const bool loaded = platform::RunLoop::main().runUntil(
      [&] { return eval("document.URL") == url && eval("document.readyState") == "complete"; }, 20);
  if (loaded) {
    tidora::app::writeGalleryPng(*window, dir, file);
  } else {
    platform::print(stderr, "tidora: the agreement {} did not load for the gallery page {}\n", url,
                    file);
  }
  page->view()->removeFromSuperview();
}

void renderIntroduction(const std::filesystem::path& dir) {
  writeIntroduction(dir, true, 0, "introduction-storageClean.png");
  writeIntroduction(dir, true, 1, "introduction-memoryBoost.png");
  writeIntroduction(dir, false, 0, "introduction-memoryOnly.png");
  const std::string savedLanguage = platform::Bundle::language();
  platform::Bundle::setLanguage("zh-Hans");
  writeIntroduction(dir, true, 0, "introduction-storageClean-zh-Hans.png");
  platform::Bundle::setLanguage(savedLanguage);

  writeOverlay(dir, true, "eulaOverlay.png");
  writeOverlay(dir, false, "eulaOverlay-unticked.png");
  platform::Bundle::setLanguage("ja");
  writeOverlay(dir, true, "eulaOverlay-ja.png");
  platform::Bundle::setLanguage(savedLanguage);

  for (const char* language : {"en", "zh-Hans", "zh-Hant", "ja"}) {
    writeAgreementPage(dir, language);
  }
  platform::Bundle::setLanguage(savedLanguage);
}

TIDORA_GALLERY_ENTRY(introduction, renderIntroduction);

}  // namespace
