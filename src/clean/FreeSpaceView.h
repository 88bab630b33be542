// The storage screen's idle figure: the free space of the disk in digit pictures, as whole MB
// below 1000 MB and as GB with one decimal from there, captioned "free". A disk with 1000 GB
// free or more shows TB through the same layouts. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace tidora {

class FreeSpaceView : public platform::ui::View {
 public:
  static std::shared_ptr<FreeSpaceView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  FreeSpaceView(Token, const platform::ui::Rect& frame);

  // Shows `bytes` free: the unit, the caption and the digits; a value no layout holds leaves the
  // figure empty.
  void updateDisplayingValue(uint64_t bytes);

  // The caption "storageClean_canUse" at `frame`.
  static std::shared_ptr<platform::ui::Label> getAvailableLabel(const platform::ui::Rect& frame);
};

}  // namespace tidora
