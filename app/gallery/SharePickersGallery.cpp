// The three share pickers on a 3.5-inch (480-point) and a 4-inch (568-point) screen, with the one
// row of three items a share offers and with seven (two full rows and one more): the menu, the
// half-screen panel, the full-screen panel with its headline, icon and light, and the pop-up of
// the memory and storage screens. Each is drawn once its show has ended.
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/core.h>

#include "app/gallery/Gallery.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/ZNShareMenuSelectUI.h"
#include "publish/ZNShare/ZNSharePanelSelectUI.h"
#include "publish/ZNShare/ZNSharePopSelectUI.h"

namespace {

using tidora::ZNShareItem;
using tidora::ZNShareItemList;

// The pictures and titles the bundle's item lists use, so that every page shows the same items
// whatever the language.
constexpr const char* kItemSpecs[] = {
    "name=LirraMicroblog, title=Lirra Blog, image=share_item_lirra",
    "name=PennonMicroblog, title=Pennon Blog, image=share_item_pennon",
    "name=TunoSpace, title=Tuno Space, image=share_item_tuno",
    "name=ShortMessage, title=Message, image=share_item_message",
    "name=Facebook, title=Share Link, image=share_item_link",
    "name=Twitter, title=Post Text, image=share_item_post",
    "name=NatterFriend, title=Friends, image=share_item_link",
};

ZNShareItemList sampleItems(size_t count) {
  ZNShareItemList items;
  for (size_t i = 0; i < count && i < std::size(kItemSpecs); ++i) {
    items.push_back(ZNShareItem::itemFromString(kItemSpecs[i]));
  }
  return items;
}

class ScopedScreenHeight {
 public:
  explicit ScopedScreenHeight(double height) {
    platform::DeviceProfile profile = saved_;
    profile.screenHeight = height;
    platform::DeviceProfile::setCurrent(profile);
  }
  ~ScopedScreenHeight() { platform::DeviceProfile::setCurrent(saved_); }
  ScopedScreenHeight(const ScopedScreenHeight&) = delete;
  ScopedScreenHeight& operator=(const ScopedScreenHeight&) = delete;

 private:
  const platform::DeviceProfile saved_ = platform::DeviceProfile::current();
};

std::string fileName(const char* picker, int height, size_t count) {
  return fmt::format("{}-{}-{}.png", picker, height, count);
}

// Shows the picker with animations off, so its show ends on the loop's next turn, draws it and
// cancels it.
template <typename Picker, typename Show>
void drawPicker(const std::filesystem::path& dir, const char* name, int height, size_t count,
                Show show) {
  ScopedScreenHeight screen(height);
  auto window = tidora::app::galleryWindow(height);
  window->makeKeyAndVisible();
  auto picker = Picker::create();
  platform::ui::ViewAnimation::performWithoutAnimation([&] { show(*picker, window); });
  platform::RunLoop::main().runUntil([&] { return picker->shown(); }, 1);
  tidora::app::writeGalleryPng(*window, dir, fileName(name, height, count));
  platform::ui::ViewAnimation::performWithoutAnimation(
      [&] { picker->_doHidePanelAndCallbackWithItem(nullptr); });
  platform::RunLoop::main().runUntil([&] { return !picker->shown(); }, 1);
}

void drawMenu(const std::filesystem::path& dir, int height, size_t count) {
  ScopedScreenHeight screen(height);
  auto window = tidora::app::galleryWindow(height);
  window->makeKeyAndVisible();
  auto menu = tidora::ZNShareMenuSelectUI::create();
  menu->select(sampleItems(count), window, {}, nullptr);
  tidora::app::writeGalleryPng(*window, dir, fileName("shareMenu", height, count));
  for (const auto& sheet : platform::ui::ActionSheet::visibleSheets()) {
    sheet->answer(sheet->cancelButtonIndex());
  }
}

void renderSharePickers(const std::filesystem::path& dir) {
  tidora::ZNShareData payload;
  payload.strTitle = "Memory freed";
  payload.strDescirption = "Tidora freed 312 MB of memory.";
  payload.imgIcon = platform::ui::Image::named("Icon");
  payload.title = "Tidora";
  for (int height : {480, 568}) {
    for (size_t count : {3, 7}) {
      drawMenu(dir, height, count);
      drawPicker<tidora::ZNSharePanelSelectUI>(
          dir, "sharePanel", height, count, [&](auto& picker, const auto& window) {
            picker.select(sampleItems(count), window, {}, nullptr);
          });
      drawPicker<tidora::ZNSharePanelSelectUI>(
          dir, "sharePanelFull", height, count, [&](auto& picker, const auto& window) {
            picker.selectEX(sampleItems(count), window, payload, {}, nullptr);
          });
      drawPicker<tidora::ZNSharePopSelectUI>(
          dir, "sharePop", height, count, [&](auto& picker, const auto& window) {
            picker.selectEX(sampleItems(count), window, payload, {}, nullptr);
          });
    }
  }
}

TIDORA_GALLERY_ENTRY(sharePickers, renderSharePickers);

}  // namespace
