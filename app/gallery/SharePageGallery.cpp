// The share compose page as the web share operations open it on the 4-inch screen: a text over
// the limit with an account kept (the send button off), a short text with its picture, and a
// landscape screen shot turned upright before it is shown.
#include <fmt/core.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gallery/Gallery.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"

namespace {

using SharePage = tidora::kDailyAppSharePageViewController;
using SharePageInfo = tidora::kDailyAppSharePageUserInfo;

// A `width` x `height` picture: a diagonal blue-to-green wash with a white band across its top
// third, so that a turned picture shows which way it went.
std::shared_ptr<platform::ui::Image> sharePageGalleryPicture(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double t = static_cast<double>(x + y) / (width + height);
      auto red = static_cast<uint32_t>(40 + 60 * t);
      auto green = static_cast<uint32_t>(110 + 110 * t);
      auto blue = static_cast<uint32_t>(210 - 90 * t);
      if (y > height / 6 && y < height / 3) red = green = blue = 245;
      pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | (red << 16) | (green << 8) | blue;
    }
  }
  return platform::ui::Image::withPixels(width, height, std::move(pixels));
}

void writeSharePage(const std::filesystem::path& dir, const char* file, int channel,
                    const std::string& text, std::shared_ptr<platform::ui::Image> picture) {
  auto window = tidora::app::galleryWindow(568);
  window->makeKeyAndVisible();
  SharePageInfo info;
  static const char* const kTitles[] = {"", "丽拉微博分享", "鹏农微博分享", "Tuno空间分享"};
  info.values.set(std::string(SharePageInfo::kMicroblogClass), channel);
  info.values.set(std::string(SharePageInfo::kTitle), kTitles[channel]);
  info.values.set(std::string(SharePageInfo::kBodyText), text);
  info.image = std::move(picture);
  const auto page = SharePage::create(std::move(info), nullptr, nullptr);
  window->addSubview(page->view());
  // The keyboard comes up with the text and the text's box moves out of its way.
  platform::RunLoop::main().runFor(platform::ui::kKeyboardAnimationDuration + 0.1);
  tidora::app::writeGalleryPng(*window, dir, file);
  page->bodyTextView()->resignFirstResponder();
  page->view()->removeFromSuperview();
  platform::RunLoop::main().runFor(platform::ui::kKeyboardAnimationDuration + 0.1);
  platform::ui::Application::shared().setKeyWindow(nullptr);
}

void renderSharePage(const std::filesystem::path& dir) {
  tidora::app::GalleryScratchHome home;
  if (!home.ready()) {
    platform::print(stderr, "tidora: the gallery page sharePage needs a scratch home\n");
    return;
  }
  // An account kept for Pennon Microblog, so the counter alone decides the send button.
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.setString(tidora::PenSdkOauth::kTokenKey, "gallery-token");
  defaults.setString(tidora::PenSdkOauth::kOpenIdKey, "gallery-open-id");
  std::string overlong = "分享一下: http://example.com/tidora ";
  for (int i = 0; i < 13; ++i) overlong += "清理完成，手机又快又稳。";
  writeSharePage(dir, "sharePage-over-limit.png", 2, overlong, sharePageGalleryPicture(200, 200));
  writeSharePage(dir, "sharePage-picture.png", 3, "刚刚清理了手机，空间多了 1.2 GB",
                 sharePageGalleryPicture(480, 360));
  writeSharePage(dir, "sharePage-landscape.png", 1, "横屏截图", sharePageGalleryPicture(568, 320));
}

TIDORA_GALLERY_ENTRY(sharePage, renderSharePage);

}  // namespace
