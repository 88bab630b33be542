// The storage screen's big figures are pictures of digits rather than text: these class methods
// pick the pictures ("0.png" to "9.png", "dot.png" and the units) and place them for each shape
// of value, one to three digits of MB or a GB figure with one to three digits before its point.
// Also the short texts that name a cleaned amount (its size, and as many photos or songs).
// Main thread only for the views; the texts from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace tidora {

class DigitHelper {
 public:
  DigitHelper() = delete;

  static constexpr double kDigitWidth = 110;
  static constexpr double kDigitHeight = 141;

  // The picture of a digit character ("%c.png"); a marked placeholder for any other character.
  static std::shared_ptr<platform::ui::Image> getDigitImage(char digit);
  // The picture of value[index] in a new image view with `frame`; empty past the value's end.
  static std::shared_ptr<platform::ui::ImageView> getDigitImageView(const std::string& value,
                                                                    int index,
                                                                    const platform::ui::Rect& frame);
  static std::shared_ptr<platform::ui::ImageView> getDotImageView(const platform::ui::Rect& frame);
  static std::shared_ptr<platform::ui::ImageView> getUnitImageView(
      const platform::ui::Rect& frame, const std::string& imageName);
  // Removes every subview of `view`.
  static void resetDigits(platform::ui::View& view);

  // Add the digit pictures of `value` (and its point) to `view`: "7", "42", "999"; "5.2",
  // "12.3", "512.3".
  static void layoutMBOneDigitView(platform::ui::View& view, const std::string& value);
  static void layoutMBTwoDigitsView(platform::ui::View& view, const std::string& value);
  static void layoutMBThreeDigitsView(platform::ui::View& view, const std::string& value);
  static void layoutGBTwoDigitsView(platform::ui::View& view, const std::string& value);
  static void layoutGBThreeDigitsView(platform::ui::View& view, const std::string& value);
  static void layoutGBFourDigitsView(platform::ui::View& view, const std::string& value);

  // "1023M", "1.0G", "1.00T".
  static std::string getTextWithMB(int mb);
  // How many things of `unit` MB the MB would hold, rounded up: "2", "999+".
  static std::string getEstimatedCount(int mb, float unit);
  static std::string getSongsCount(int mb);
  static std::string getPicsCount(int mb);
};

}  // namespace tidora
