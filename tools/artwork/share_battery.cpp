// Draws "sharebattery.jpg", the app's own share picture: a charged battery on a soft blue card.
// Build it against platform_ui (and what that links) and run it with resources/sharebattery.jpg.
#include <cmath>
#include <cstdio>
#include <vector>
#include "platform/ui/Image.h"
// A battery on a soft blue card: the app's own share picture.
int main(int argc, char** argv) {
  const int w = 240, h = 240;
  std::vector<uint32_t> px(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double t = double(y) / h;
      uint32_t r = uint32_t(70 + 40 * t), g = uint32_t(140 + 50 * t), b = uint32_t(220 - 20 * t);
      const bool body = x >= 60 && x < 180 && y >= 50 && y < 210;
      const bool inner = x >= 70 && x < 170 && y >= 60 && y < 200;
      const bool cap = x >= 100 && x < 140 && y >= 36 && y < 50;
      const bool level = x >= 78 && x < 162 && y >= 110 && y < 192;
      if ((body && !inner) || cap) r = g = b = 250;
      else if (level) { r = 110; g = 220; b = 120; }
      px[y * w + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  auto image = platform::ui::Image::withPixels(w, h, px);
  auto data = image->jpegData(0.9);
  FILE* f = std::fopen(argv[1], "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  return data.empty();
}
