/*
 * Compares two bitmaps pixel by pixel on their stored premultiplied ARGB values, then judges the
 * share of differing pixels against a limit.
 */
#include "platform/ui/ImageComparison.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/Image.h"

namespace platform::ui {

ImageDifference compareImages(const Image& actual, const Image& expected, int channelTolerance) {
  ImageDifference d;
  const int64_t total = static_cast<int64_t>(expected.pixelWidth()) * expected.pixelHeight();
  if (actual.pixelWidth() != expected.pixelWidth() ||
      actual.pixelHeight() != expected.pixelHeight() ||
      actual.pixels().size() != expected.pixels().size()) {
    // An expected placeholder has a total of 0, so the floor of 1 still reports a difference.
    d.differingPixels = std::max<int64_t>(total, 1);
    return d;
  }
  d.sameSize = true;
  const auto& a = actual.pixels();
  const auto& e = expected.pixels();
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == e[i]) continue;
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int ca = static_cast<int>((a[i] >> shift) & 0xff);
      const int ce = static_cast<int>((e[i] >> shift) & 0xff);
      worst = std::max(worst, std::abs(ca - ce));
    }
    // Updated before the tolerance test: with a tolerance of 2, a delta of 2 raises this maximum
    // but is not counted as differing.
    d.maxChannelDelta = std::max(d.maxChannelDelta, worst);
    if (worst > channelTolerance) ++d.differingPixels;
  }
  // Two placeholders get here with a total of 0 and count as equal, without dividing by zero.
  d.differingShare = total > 0 ? static_cast<double>(d.differingPixels) / total : 0;
  return d;
}

bool imagesMatch(const Image& actual, const Image& expected, int channelTolerance,
                 double maxDifferingShare) {
  const ImageDifference d = compareImages(actual, expected, channelTolerance);
  return d.sameSize && d.differingShare <= maxDifferingShare;
}

}  // namespace platform::ui
