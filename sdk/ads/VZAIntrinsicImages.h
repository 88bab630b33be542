// The button images the ads library carries inside the program, so that an ad's chrome needs no
// bundle files: the in-app browser's back and forward arrowheads and the close button, each as
// the Base64 text of a PNG at single and double density (drawn by tools/artwork/ad_chrome.py).
// It also takes screenshots of views (the expanded banner's stand-in).
//
// One instance for the process. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace platform::ui {
class Image;
class View;
}  // namespace platform::ui

namespace tidora {

// Where the images learn the screen's density.
class VZADeviceSpecsProtocol {
 public:
  virtual ~VZADeviceSpecsProtocol() = default;
  // Pixels per point of the main screen; nullopt when unknown.
  virtual std::optional<double> screenDensity() const = 0;
};

class VZAIntrinsicImages {
 public:
  VZAIntrinsicImages(const VZAIntrinsicImages&) = delete;
  VZAIntrinsicImages& operator=(const VZAIntrinsicImages&) = delete;

  // The process's instance, made on first use; its device specs read the main screen.
  static VZAIntrinsicImages& sharedInstance();

  // Each made on first use and kept for the process; null when the device specs give no
  // density. Back and forward: 27 x 27 points; close: 25 x 25 points.
  std::shared_ptr<platform::ui::Image> browserBackButton();
  std::shared_ptr<platform::ui::Image> browserForwardButton();
  std::shared_ptr<platform::ui::Image> closeButton();

  // The text for the screen: `single` at density 1, `doubleDensity` at any other; nullopt when
  // the device specs give no density (or there are none).
  std::optional<std::string_view> chooseImage(std::string_view single,
                                              std::string_view doubleDensity) const;
  // The image that the Base64 text of a PNG holds, at the screen's density as its scale (1
  // without one); null for text that does not decode or bytes that are no image.
  std::shared_ptr<platform::ui::Image> createImageFromEncoding(std::string_view encoding) const;
  // An image of `view` at its bounds' size, drawn at the screen's scale; null for an empty view.
  static std::shared_ptr<platform::ui::Image> screenshotOfView(platform::ui::View& view);

  // Not retained; null gives no density. Tests set their own and put the default back with
  // defaultDeviceSpecs().
  const VZADeviceSpecsProtocol* deviceSpecs() const { return deviceSpecs_; }
  void setDeviceSpecs(const VZADeviceSpecsProtocol* specs) { deviceSpecs_ = specs; }
  static const VZADeviceSpecsProtocol& defaultDeviceSpecs();
  // Forgets the images made so far. Tests only.
  void resetForTesting();

 private:
  VZAIntrinsicImages();

  std::shared_ptr<platform::ui::Image> image(std::shared_ptr<platform::ui::Image>& kept,
                                             std::string_view single,
                                             std::string_view doubleDensity);

  const VZADeviceSpecsProtocol* deviceSpecs_;
  std::shared_ptr<platform::ui::Image> back_;
  std::shared_ptr<platform::ui::Image> forward_;
  std::shared_ptr<platform::ui::Image> close_;
};

}  // namespace tidora
