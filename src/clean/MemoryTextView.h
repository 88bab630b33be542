// The quick boost's result text: the freed megabytes as a big figure with its unit and a short
// description beside it, or, when nothing was freed, one line saying that no boost was needed.
// All four labels are white on clear, start hidden (alpha 0) and shrink their font to fit.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace tidora {

class MemoryTextView : public platform::ui::View {
 public:
  // The screen shows it 120 x 40.
  explicit MemoryTextView(const platform::ui::Rect& frame = platform::ui::Rect{});

  // A label at `frame` in `font` with the common look (white, clear, alpha 0, shrinking).
  static std::shared_ptr<platform::ui::Label> getLabel(const platform::ui::Rect& frame,
                                                       const platform::ui::Font& font);

  // A non-zero `megabytes` shows the figure ("%d"), unit and description and hides the no-need
  // line; 0 does the reverse. The view's own alpha is left to the screen.
  void updateView(int megabytes);

  const std::shared_ptr<platform::ui::Label>& numLabel() const { return numLabel_; }
  const std::shared_ptr<platform::ui::Label>& unitLabel() const { return unitLabel_; }
  const std::shared_ptr<platform::ui::Label>& descLabel() const { return descLabel_; }
  const std::shared_ptr<platform::ui::Label>& noNeedLabel() const { return noNeedLabel_; }

 private:
  std::shared_ptr<platform::ui::Label> numLabel_;
  std::shared_ptr<platform::ui::Label> unitLabel_;
  std::shared_ptr<platform::ui::Label> descLabel_;
  std::shared_ptr<platform::ui::Label> noNeedLabel_;
};

}  // namespace tidora
