// The on/off switch of every switch row: a 51 x 31 control drawn from three bundle images (a
// sliding two-coloured background, a rim over it and a knob on top) whose knob can be dragged.
//
// On, the knob rests at the right (x 20) over the background's left, "on" half (background x 0);
// off, the knob rests at the left (x 0) over its right, "off" half (background x -51). A drag moves
// knob and background together, held between the two rest positions; lifting the finger flips the
// state, wherever the knob was dropped, so a tap flips it too. Every change of state, by touch or
// by program, sends the value-changed event once; asking for the state it already has sends none.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"

namespace tidora {

class kSwitch : public platform::ui::Control {
 public:
  static constexpr double kWidth = 51;
  static constexpr double kHeight = 31;

  // A switch that is on, at (0, 0, 51, 31), clipping its subviews, on a clear background, with
  // "kSwitchBackground.png", "kSwitchMask.png" and "kSwitchButton.png" in that order (a missing
  // image shows the toolkit's placeholder).
  kSwitch();
  // The same: the frame is ignored, as the switch has one size; callers place it afterwards.
  explicit kSwitch(const platform::ui::Rect& frame);

  bool on() const { return on_; }
  bool isOn() const { return on_; }
  // setOn(on, false).
  void setOn(bool on) { setOn(on, false); }
  // Nothing when the switch is already `on`. Otherwise moves knob and background to the rest
  // positions of the new state (in a 0.3 s ease-in-out block named "SwitchOn" when `animated`),
  // stores it and sends the value-changed event.
  void setOn(bool on, bool animated);

  // The sliding two-coloured strip (102 x 30.5), the rim over it (51 x 31) and the knob (31 x 33).
  const std::shared_ptr<platform::ui::ImageView>& backgroundView() const { return background_; }
  const std::shared_ptr<platform::ui::ImageView>& maskView() const { return mask_; }
  const std::shared_ptr<platform::ui::ImageView>& buttonView() const { return knob_; }

  // A touch going down starts nothing: no tracking, no touch-down event.
  void touchesBegan(const platform::ui::TouchSet& touches,
                    const platform::ui::Event& event) override;
  // Drags knob and background by the finger's horizontal move, held between the rest positions.
  void touchesMoved(const platform::ui::TouchSet& touches,
                    const platform::ui::Event& event) override;
  // Flips the state, animated.
  void touchesEnded(const platform::ui::TouchSet& touches,
                    const platform::ui::Event& event) override;

 private:
  void moveToRestPositions(bool on);
  void setOriginX(platform::ui::View& view, double x);

  std::shared_ptr<platform::ui::ImageView> background_;
  std::shared_ptr<platform::ui::ImageView> mask_;
  std::shared_ptr<platform::ui::ImageView> knob_;
  bool on_ = true;
};

}  // namespace tidora
