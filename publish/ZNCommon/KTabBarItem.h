// A tab bar item that also carries the image shown while its tab is selected.
//
// Value-like and immutable after creation except through its setters. Any thread, but items
// made from bundle names load their images when created.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Image.h"

namespace tidora {

class KTabBarItem {
 public:
  // An item with the three set; either image may be null.
  static std::shared_ptr<KTabBarItem> createWithTitle(
      std::string title, std::shared_ptr<platform::ui::Image> image,
      std::shared_ptr<platform::ui::Image> selectedImage);
  // The same with the bundle images of those names (null for a name the bundle lacks).
  static std::shared_ptr<KTabBarItem> createWithTitle(std::string title, std::string_view imageName,
                                                      std::string_view selectedImageName);

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::shared_ptr<platform::ui::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<platform::ui::Image> image) { image_ = std::move(image); }
  const std::shared_ptr<platform::ui::Image>& selectedImage() const { return selectedImage_; }
  void setSelectedImage(std::shared_ptr<platform::ui::Image> image) {
    selectedImage_ = std::move(image);
  }

 private:
  std::string title_;
  std::shared_ptr<platform::ui::Image> image_;
  std::shared_ptr<platform::ui::Image> selectedImage_;
};

}  // namespace tidora
