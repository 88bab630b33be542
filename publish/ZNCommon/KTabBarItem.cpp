/*
 * Builds tab bar items by filling a default-made object, with the name-based form looking up its
 * images and then handing over to the image-based one.
 */
#include "publish/ZNCommon/KTabBarItem.h"

namespace tidora {

std::shared_ptr<KTabBarItem> KTabBarItem::createWithTitle(
    std::string title, std::shared_ptr<platform::ui::Image> image,
    std::shared_ptr<platform::ui::Image> selectedImage) {
  auto item = std::make_shared<KTabBarItem>();
  item->title_ = std::move(title);
  item->image_ = std::move(image);
  item->selectedImage_ = std::move(selectedImage);
  return item;
}

std::shared_ptr<KTabBarItem> KTabBarItem::createWithTitle(std::string title,
                                                          std::string_view imageName,
                                                          std::string_view selectedImageName) {
  // A name with no image gives null, which is passed on, so the item is still made.
  return createWithTitle(std::move(title), platform::ui::Image::named(imageName),
                         platform::ui::Image::named(selectedImageName));
}

}  // namespace tidora
