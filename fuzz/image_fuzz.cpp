// The PNG and JPEG decoders on any bytes (bundle images, and pictures that come with downloads):
// a decoded image must hold exactly the pixels its size says.
#include "fuzz/FuzzSupport.h"
#include "platform/ui/Image.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto image = platform::ui::Image::withData(tidora::fuzz::bytesOf(data, size), 2, &error);
  if (!image) return 0;
  check(image->pixelWidth() > 0 && image->pixelHeight() > 0);
  check(image->pixels().size() ==
        static_cast<size_t>(image->pixelWidth()) * static_cast<size_t>(image->pixelHeight()));
  (void)image->pixelAt(image->pixelWidth() - 1, image->pixelHeight() - 1);
  return 0;
}
