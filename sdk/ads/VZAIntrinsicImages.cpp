/*
 * Turns the embedded Base64 text into images on demand. The three button getters share one path:
 * image() has chooseImage() pick a text by the screen's density, decode() makes the image, and the
 * result stays in the slot the getter passed. Density comes through a replaceable specs pointer,
 * so a button already made ignores new specs until resetForTesting() empties its slot.
 */
#include "sdk/ads/VZAIntrinsicImages.h"

#include "platform/foundation/DataCodec.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZAIntrinsicImageData.h"

namespace tidora {

namespace {

// The library's reading of the main screen.
class IdentifierDeviceSpecs : public VZADeviceSpecsProtocol {
 public:
  std::optional<double> screenDensity() const override {
    const double density = VZAIdentifierUtilities::sharedInstance().screenDensity();
    if (density <= 0) return std::nullopt;
    return density;
  }
};

}  // namespace

VZAIntrinsicImages::VZAIntrinsicImages() : deviceSpecs_(&defaultDeviceSpecs()) {}

VZAIntrinsicImages& VZAIntrinsicImages::sharedInstance() {
  // Allocated and never deleted, so the kept images are not torn down during static destruction at
  // exit.
  static VZAIntrinsicImages* instance = new VZAIntrinsicImages();
  return *instance;
}

const VZADeviceSpecsProtocol& VZAIntrinsicImages::defaultDeviceSpecs() {
  static const IdentifierDeviceSpecs specs;
  return specs;
}

std::shared_ptr<platform::ui::Image> VZAIntrinsicImages::browserBackButton() {
  return image(back_, intrinsic_images::kBrowserBackButton, intrinsic_images::kBrowserBackButton2x);
}

std::shared_ptr<platform::ui::Image> VZAIntrinsicImages::browserForwardButton() {
  return image(forward_, intrinsic_images::kBrowserForwardButton,
               intrinsic_images::kBrowserForwardButton2x);
}

std::shared_ptr<platform::ui::Image> VZAIntrinsicImages::closeButton() {
  return image(close_, intrinsic_images::kCloseButton, intrinsic_images::kCloseButton2x);
}

// `kept` refers to one of the member slots. A failure leaves it null, so the next call tries
// again, for instance once the density is known.
std::shared_ptr<platform::ui::Image> VZAIntrinsicImages::image(
    std::shared_ptr<platform::ui::Image>& kept, std::string_view single,
    std::string_view doubleDensity) {
  if (!kept) {
    // The scale is found by comparing addresses: at density 3 the chosen text is not `single`, so
    // the scale is 2 and 54 pixels make 27 points.
    if (auto text = chooseImage(single, doubleDensity)) {
      // The double-density drawing keeps its point size on any denser screen too: its scale
      // is the density it was drawn for, not the screen's.
      kept = decode(*text, text->data() == single.data() ? 1 : 2);
    }
  }
  return kept;
}

std::shared_ptr<platform::ui::Image> VZAIntrinsicImages::decode(std::string_view encoding,
                                                                double scale) {
  const auto bytes = platform::base64Decode(encoding);
  if (!bytes || bytes->empty()) return nullptr;
  return platform::ui::Image::withData(*bytes, scale);
}

std::optional<std::string_view> VZAIntrinsicImages::chooseImage(
    std::string_view single, std::string_view doubleDensity) const {
  const auto density = deviceSpecs_ ? deviceSpecs_->screenDensity() : std::nullopt;
  if (!density) return std::nullopt;
  // Compared exactly, so 1.5 takes the double-density text.
  return *density == 1 ? single : doubleDensity;
}

std::shared_ptr<platform::ui::Image> VZAIntrinsicImages::createImageFromEncoding(
    std::string_view encoding) const {
  // Unlike image(), this uses the screen's own density as the scale, whichever drawing the text
  // holds.
  const auto density = deviceSpecs_ ? deviceSpecs_->screenDensity() : std::nullopt;
  return decode(encoding, density.value_or(1));
}

std::shared_ptr<platform::ui::Image> VZAIntrinsicImages::screenshotOfView(
    platform::ui::View& view) {
  // Reads the screen directly, so setDeviceSpecs() has no effect here.
  return platform::ui::Renderer::snapshot(view, platform::ui::Screen::main().scale());
}

// Images already handed out live on with their holders; the device specs stay as set.
void VZAIntrinsicImages::resetForTesting() {
  back_.reset();
  forward_.reset();
  close_.reset();
}

}  // namespace tidora
