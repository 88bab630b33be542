// Compares two bitmaps with a tolerance, so that a test can hold a rendered screen against a
// stored reference PNG without failing on the last bit of anti-aliasing: how many pixels differ
// by more than a per-channel tolerance, and by how much at most. Any thread.
#pragma once

#include <cstdint>

namespace platform::ui {

class Image;

struct ImageDifference {
  // False when the pixel sizes differ; the other fields are then meaningless (all pixels count
  // as differing).
  bool sameSize = false;
  // The largest difference of one channel (alpha, red, green or blue, premultiplied, 0-255)
  // anywhere in the image.
  int maxChannelDelta = 0;
  // Pixels where some channel differs by more than the tolerance, and their share of all pixels.
  int64_t differingPixels = 0;
  double differingShare = 1;
};

// Compares `actual` with `expected` pixel by pixel.
ImageDifference compareImages(const Image& actual, const Image& expected, int channelTolerance);

// True when the sizes agree and at most `maxDifferingShare` (0..1) of the pixels differ by more
// than `channelTolerance` in some channel.
bool imagesMatch(const Image& actual, const Image& expected, int channelTolerance,
                 double maxDifferingShare);

}  // namespace platform::ui
