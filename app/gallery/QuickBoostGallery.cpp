// The quick boost's pictures: the wand bringing a freed figure and the no-need text where the
// quick-boost screen shows them on its night background, and the tip strip over a busy screen.
#include <memory>

#include "app/gallery/Gallery.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "src/clean/MagicWandView.h"
#include "src/clean/MemoryTextView.h"
#include "src/clean/NoTapBoostTipView.h"
#include "src/common/AppDelegate.h"

namespace {

using platform::ui::Rect;

void writeResult(const std::filesystem::path& dir, const char* file, int megabytes) {
  auto window = tidora::app::galleryWindow(568);
  auto background = std::make_shared<platform::ui::ImageView>(window->bounds());
  background->setImage(platform::ui::Image::namedOrMissing("boostNowBg.png"));
  window->addSubview(background);
  // Where the wand and the text stand once the result is in.
  window->addSubview(std::make_shared<tidora::MagicWandView>(Rect::make(50, 100, 216, 168)));
  auto text = std::make_shared<tidora::MemoryTextView>(Rect::make(150, 110, 120, 40));
  text->updateView(megabytes);
  window->addSubview(text);
  tidora::app::writeGalleryPng(*window, dir, file);
}

void renderQuickBoost(const std::filesystem::path& dir) {
  writeResult(dir, "quickBoost-freed.png", 312);
  writeResult(dir, "quickBoost-noNeed.png", 0);

  auto window = tidora::app::galleryWindow(480);
  window->setBackgroundColor(platform::ui::Color::hex(0x1565C0));
  window->addSubview(
      std::make_shared<tidora::NoTapBoostTipView>(tidora::AppDelegate::kTipFrameOverMemoryBoost));
  tidora::app::writeGalleryPng(*window, dir, "noTapBoostTip.png");
}

TIDORA_GALLERY_ENTRY(quickBoost, renderQuickBoost);

}  // namespace
