#include "publish/ZNShare/SDK/Natter/NTMediaMessage.h"

#include "platform/ui/Image.h"

namespace tidora {

void NTMediaMessage::setThumbImage(const std::shared_ptr<platform::ui::Image>& image) {
  if (!image) return;
  platform::Data jpeg = image->jpegData(0.6);
  // An encoder that gives nothing leaves no thumbnail rather than the one of another image.
  if (jpeg.empty()) {
    thumbData_.reset();
  } else {
    thumbData_ = std::move(jpeg);
  }
}

}  // namespace tidora
