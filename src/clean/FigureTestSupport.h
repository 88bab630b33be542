// What the tests of the storage screen's digit figures share: a figure read back as text, each
// subview in order as the picture it shows (or "label") and its x, so that a layout compares as
// one line. Included by tests only.
#pragma once

#include <fmt/format.h>

#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "src/clean/MainWidgetTestSupport.h"

namespace tidora::testing {

inline std::string figureOf(const platform::ui::View& view) {
  static const char* const kNames[] = {"0.png",  "1.png",  "2.png",  "3.png",           "4.png",
                                       "5.png",  "6.png",  "7.png",  "8.png",           "9.png",
                                       "dot.png", "mb.png", "gb.png", "tb.png", "percentSign.png"};
  std::string text;
  for (const auto& subview : view.subviews()) {
    std::string name = "?";
    if (dynamic_cast<const platform::ui::Label*>(subview.get())) {
      name = "label";
    } else if (auto* image = dynamic_cast<const platform::ui::ImageView*>(subview.get())) {
      for (const char* candidate : kNames) {
        if (isImage(image->image(), candidate)) name = candidate;
      }
      if (name.ends_with(".png")) name.resize(name.size() - 4);
    }
    if (!text.empty()) text += " ";
    text += fmt::format("{}@{}", name, subview->frame().origin.x);
  }
  return text;
}

}  // namespace tidora::testing
