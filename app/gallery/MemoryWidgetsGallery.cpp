// The memory-boost screen's result widgets, each where the screen puts it: the app list under the
// ring while it scans, once scanned, while it clears and once cleared; the result panel opened
// with its figures or the no-need message and each kind of suggestion under them; and the
// suggestion buttons of every type in English, Chinese and Japanese, their effects under way.
#include <memory>
#include <string_view>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "src/clean/BigButtonView.h"
#include "src/clean/CleanFinishedButton.h"
#include "src/clean/MemoryClearTableView.h"
#include "src/clean/ShareCompleteView.h"
#include "src/common/PhoneAppsLoader.h"

namespace {

using platform::Value;
using platform::ui::IndexPath;
using platform::ui::Rect;
using tidora::BigButtonView;
using tidora::CleanFinishedButton;
using tidora::MemoryClearTableView;
using tidora::ShareCompleteView;

constexpr double kHeight = 568;

// The screen's green top with the list below it, as on the 4-inch screen.
std::shared_ptr<platform::ui::Window> memoryScreen() {
  auto window = tidora::app::galleryWindow(kHeight);
  auto top = std::make_shared<platform::ui::View>(Rect::make(0, 0, 320, 252));
  top->setBackgroundColor(platform::ui::Color::rgb(6, 134, 73));
  window->addSubview(top);
  return window;
}

// The list with the bundle's apps, `scanned` rows marked as scanned (all of them once the scan
// has ended) and `cleared` rows marked as cleaned, scrolled by `offset`.
void writeList(const std::filesystem::path& dir, const char* file, int scanned, int cleared,
               double offset) {
  auto window = memoryScreen();
  auto list = MemoryClearTableView::create(Rect::make(0, 252, 320, 206));
  list->setBackgroundColor(platform::ui::Color::white());
  list->myTableView()->setBackgroundColor(platform::ui::Color::white());
  list->setProgressAppInfoArray(tidora::PhoneAppsLoader::loadPredefinedApps());
  window->addSubview(list);
  const int rows = static_cast<int>(list->progressAppInfoArray().size());
  if (scanned >= rows) list->finishedScanTick(true);
  list->reloadData();
  list->setIntegerNumberObject(offset);
  for (int row = 0; row < rows; ++row) {
    const IndexPath path = IndexPath::forRow(row, 0);
    if (row < cleared) {
      list->tickTableViewCell(path);
    } else if (row < scanned) {
      list->scanTickTableViewCell(path);
    }
  }
  tidora::app::writeGalleryPng(*window, dir, file);
}

// Draws in `language`, then puts the interface language back.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(const char* language) { platform::Bundle::setLanguage(language); }
  ~ScopedLanguage() { platform::Bundle::setLanguage(""); }
};

Value::Array figures(const char* language) {
  const bool chinese = std::string_view(language).starts_with("zh");
  const auto entry = [](const char* title, const char* number, const char* unit) {
    return Value(
        Value::Dictionary{{"key_title", title}, {"key_number", number}, {"key_unit", unit}});
  };
  if (chinese) {
    return {entry("释放内存", "312", "MB"), entry("提速", "2.5", "倍"),
            entry("击败用户", "87", "%"), entry("累计释放", "14.2", "GB")};
  }
  return {entry("Released", "312", "MB"), entry("Faster", "250", "%"), entry("Beats", "87", "%"),
          entry("In total", "14.2", "GB")};
}

// The panel opened under the ring on the 4-inch screen, with the figures (or the no-need
// message) and the suggestions the user defaults call for: `storage` and `quickBoost` say which
// of the two features the user has used.
void writePanel(const std::filesystem::path& dir, const char* file, const char* language,
                bool content, bool storage, bool quickBoost) {
  const tidora::app::GalleryScratchHome home;
  const ScopedLanguage scoped(language);
  auto& defaults = platform::UserDefaults::standard();
  if (storage) defaults.setBool("Tidora_StorageClean", true);
  if (quickBoost) defaults.setDate("boostnow.lastrundate", platform::Clock::now());
  ShareCompleteView::setRandomSource([] { return 1u; });
  auto window = memoryScreen();
  auto panel = ShareCompleteView::create(Rect::make(0, 232, 320, 0));
  panel->setIsMemoryClean(true);
  panel->configViewWithArrayData(figures(language));
  if (content) {
    panel->showContentView();
  } else {
    panel->showNoNeedClearView();
  }
  panel->showButton();
  panel->setFrame(Rect::make(0, 232, 320, 234));
  window->addSubview(panel);
  tidora::app::writeGalleryPng(*window, dir, file);
  ShareCompleteView::setRandomSource({});
}

// Every type of both suggestion buttons on the panel's green, the effects showing.
void writeButtons(const std::filesystem::path& dir, const char* file, const char* language) {
  const ScopedLanguage scoped(language);
  auto window = tidora::app::galleryWindow(480);
  window->setBackgroundColor(platform::ui::Color::rgb(6, 134, 73));
  double y = 20;
  for (const int type : {1, 2, 3}) {
    auto big = BigButtonView::create(Rect::make(15.5, y, 289, 57));
    big->setType(type);
    big->startFlash();
    window->addSubview(big);
    y += 70;
  }
  auto noNeed = BigButtonView::create(Rect::make(15.5, y, 289, 57));
  noNeed->setType(BigButtonView::kTypeNoNeed);
  window->addSubview(noNeed);
  y += 70;
  for (const int type : {1, 2, 3}) {
    auto small = CleanFinishedButton::create(
        Rect::make(type == 2 ? 163.5 : 15.5, y + (type == 3 ? 70 : 0), 141, 57));
    small->setType(type);
    small->startFlash();
    window->addSubview(small);
  }
  tidora::app::writeGalleryPng(*window, dir, file);
}

void renderMemoryWidgets(const std::filesystem::path& dir) {
  writeList(dir, "memoryClearList-scanning.png", 3, 0, 0);
  writeList(dir, "memoryClearList-scanned.png", 1000, 0, 0);
  writeList(dir, "memoryClearList-clearing.png", 1000, 5, 40);
  writeList(dir, "memoryClearList-cleared.png", 1000, 1000, 40);
  writePanel(dir, "shareComplete-result.png", "en", true, false, false);
  writePanel(dir, "shareComplete-resultStorage.png", "zh-Hans", true, false, true);
  writePanel(dir, "shareComplete-resultTip.png", "en", true, true, true);
  writePanel(dir, "shareComplete-noNeedQuickBoost.png", "zh-Hant", false, true, false);
  writePanel(dir, "shareComplete-noNeedTip.png", "ja", false, true, true);
  writeButtons(dir, "suggestionButtons-en.png", "en");
  writeButtons(dir, "suggestionButtons-zh-Hans.png", "zh-Hans");
  writeButtons(dir, "suggestionButtons-ja.png", "ja");
}

TIDORA_GALLERY_ENTRY(memoryWidgets, renderMemoryWidgets);

}  // namespace
