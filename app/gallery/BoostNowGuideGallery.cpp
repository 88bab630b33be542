// The shortcut guide over a 4-inch screen: its first page, its second page and the question page,
// in English, Simplified Chinese and Japanese (whose pictures and texts differ), and the second
// page on the smaller screen, where its lines sit higher.
#include <memory>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Bundle.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/common.h"
#include "src/clean/BoostNowGuideView.h"

namespace {

using platform::ui::Rect;
using tidora::BoostNowGuideView;

// Draws the guide nine times, each time under a temporary language and screen height. Those two
// settings are process-wide, so writeGuide sets them before it builds the window and the guide,
// and puts the device profile back once the picture is written. The enum picks how far the guide
// is taken before drawing.
enum class Page { One, Two, Question };

void writeGuide(const std::filesystem::path& dir, const char* file, const char* language, Page page,
                double height = 568) {
  platform::Bundle::setLanguage(language);
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  platform::DeviceProfile profile = saved;
  profile.screenHeight = height;
  platform::DeviceProfile::setCurrent(profile);
  // The cached screen measurements must go after the profile changes, or the guide could be laid
  // out for the previous height.
  tidora::common::resetScreenCacheForTesting();

  auto window = tidora::app::galleryWindow(height);
  auto guide = BoostNowGuideView::create(Rect::make(0, 0, 320, height));
  window->addSubview(guide);
  // One page is 320 points wide, so this offset shows the second page; the question page starts
  // from there too.
  if (page != Page::One) guide->scrollView()->setContentOffset({320, 0});
  if (page == Page::Question) {
    // Without animation the question view is in its final place when the picture is taken.
    platform::ui::ViewAnimation::performWithoutAnimation([&] { guide->showQuestionView(); });
  }
  tidora::app::writeGalleryPng(*window, dir, file);

  platform::DeviceProfile::setCurrent(saved);
  // Dropped again after the restore, so that a height of 480 does not linger for later pages.
  tidora::common::resetScreenCacheForTesting();
  platform::Bundle::setLanguage("");
}

void renderBoostNowGuide(const std::filesystem::path& dir) {
  writeGuide(dir, "boostNowGuide-one-en.png", "en", Page::One);
  writeGuide(dir, "boostNowGuide-two-en.png", "en", Page::Two);
  writeGuide(dir, "boostNowGuide-question-en.png", "en", Page::Question);
  writeGuide(dir, "boostNowGuide-one-zh-Hans.png", "zh-Hans", Page::One);
  writeGuide(dir, "boostNowGuide-two-zh-Hans.png", "zh-Hans", Page::Two);
  writeGuide(dir, "boostNowGuide-question-zh-Hans.png", "zh-Hans", Page::Question);
  writeGuide(dir, "boostNowGuide-one-ja.png", "ja", Page::One);
  writeGuide(dir, "boostNowGuide-two-ja.png", "ja", Page::Two);
  writeGuide(dir, "boostNowGuide-two-en-480.png", "en", Page::Two, 480);
}

TIDORA_GALLERY_ENTRY(boostNowGuide, renderBoostNowGuide);

}  // namespace
