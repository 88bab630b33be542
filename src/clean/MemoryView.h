// The free-memory figure under the memory screen's ring: a caption ("clearFreeMemory") followed
// by a counting number with the unit "MB", the pair centred in a 145 x 25 view. The number's
// label widens or narrows to its text whenever the number gains or loses a digit.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "publish/ZNCommon/TextScrollingLabel.h"

namespace tidora {

class MemoryView : public platform::ui::View {
 public:
  // The view at `frame`'s origin, always 145 x 25, showing the caption and "0MB".
  explicit MemoryView(const platform::ui::Rect& frame = platform::ui::Rect{});

  // Shows `number` on the counting label, counting to it when `animated`. When the number has
  // another count of characters (as "%d" prints it) than the last one shown, the label is sized
  // to its text again (updateFrame). `font` is not used: the figure keeps its own font.
  void setNumber(int number, bool animated, const platform::ui::Font& font);
  // Sizes the counting label to its current text plus the unit, measured in its font; its
  // origin and height stay.
  void updateFrame();
  // Stops a count that is running; the figure keeps the last number shown.
  void cancelAnimationing();

  // The counting number; never null unless set so.
  const std::shared_ptr<TextScrollingLabel>& labelMemory() const { return labelMemory_; }
  void setLabelMemory(std::shared_ptr<TextScrollingLabel> label) {
    labelMemory_ = std::move(label);
  }
  // The caption in front of the number.
  const std::shared_ptr<platform::ui::Label>& captionLabel() const { return caption_; }
  // Characters of the last number the label was sized for; 1 at start.
  int numberSize() const { return numberSize_; }

 private:
  std::shared_ptr<platform::ui::Label> caption_;
  std::shared_ptr<TextScrollingLabel> labelMemory_;
  int numberSize_ = 1;
};

}  // namespace tidora
