// The milestone share card as a user meets it once it has slid in: a storage-clean streak in
// Simplified Chinese (three stars, the three Chinese channels), a memory-boost total in English
// (three stars, the two other channels), and the first clean on the smaller screen in Japanese
// (no stars, the background drawn for the taller screen fitted to it).
#include <filesystem>
#include <memory>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/ForceShareView.h"

namespace {

using platform::ui::Rect;

void writeCard(const std::filesystem::path& dir, const char* file, const char* language, int type,
               double height) {
  tidora::app::GalleryScratchHome home;
  const std::string savedLanguage = platform::Bundle::language();
  platform::Bundle::setLanguage(language);
  auto window = tidora::app::galleryWindow(height);
  auto card = tidora::ForceShareView::create(Rect::make(0, 0, 320, height));
  card->updateDisplay(type);
  window->addSubview(card);
  tidora::app::writeGalleryPng(*window, dir, file);
  platform::Bundle::setLanguage(savedLanguage);
}

void renderMilestoneCard(const std::filesystem::path& dir) {
  writeCard(dir, "milestoneCard-storageStreak-zh-Hans.png", "zh-Hans", 4, 568);
  writeCard(dir, "milestoneCard-memoryTotal-en.png", "en", 20, 568);
  writeCard(dir, "milestoneCard-firstClean-ja-480.png", "ja", 1, 480);
}

TIDORA_GALLERY_ENTRY(milestoneCard, renderMilestoneCard);

}  // namespace
