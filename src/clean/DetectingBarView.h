// The one-line status under the storage screen's big figure: a small icon and a text naming the
// step under way (checking, checked, cleaning, deleting), centred together with a 5-point gap.
// While a step is under way the icon blinks between two looks every 0.2 s.
//
// The blink timer holds the bar weakly and goes with it. Create with DetectingBarView::create.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace tidora {

class DetectingBarView : public platform::ui::View {
 public:
  static constexpr double kBlinkSeconds = 0.2;
  static constexpr double kGap = 5;

  static std::shared_ptr<DetectingBarView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  DetectingBarView(Token, const platform::ui::Rect& frame);
  ~DetectingBarView() override;

  const std::shared_ptr<platform::ui::ImageView>& iconView() const { return iconView_; }
  const std::shared_ptr<platform::ui::Label>& textLabel() const { return textLabel_; }
  // The blink timer; null while the icon is still.
  const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
  bool barImageFlag() const { return barImageFlag_; }

  // The four steps: checking and the two cleaning steps blink, "checked" stops the blink on
  // whichever look the icon had.
  void showDetectingState();
  void showDetectedState();
  void showCleaningState();
  void showDeletingState();
  // The text, centred with the icon, and the blink.
  void showLongAnimatingText(const std::string& text);
  // Stops the blink and hides the bar.
  void hideAndStop();
  void releaseTimer();

  // Centres the icon and `text` (at its width in the label's font) together in the bar; a text
  // wider than the bar leaves the icon left of the bar's edge.
  void updateLabel(const std::string& text);
  // Starts the blink unless it runs already.
  void fireAnimatingBar();
  // One blink step: the other look.
  void toggleDetectingBarView();

 private:
  void setup();
  void showStepText(const char* key, bool blink);

  std::shared_ptr<platform::ui::ImageView> iconView_;
  std::shared_ptr<platform::ui::Label> textLabel_;
  std::shared_ptr<platform::Timer> timer_;
  bool barImageFlag_ = false;
};

}  // namespace tidora
