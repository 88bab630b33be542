// The disk gauge of the device information screen's header: a horizontal bar over a track image
// whose length shows the used share of the disk and whose colour warns as the disk fills (blue,
// orange from 80 %, red from 90 %). It can grow to a share with an overshoot-and-bounce or in one
// quick move; the screen lays its own labels over it.
//
// Shares are clamped to 0..1 (a NaN share counts as 0), so a share worked out from odd disk
// figures never draws a bar outside the track. A show call supersedes any bounce still running:
// the steps of an older bounce that have not begun are dropped, so the last share asked for is
// the one the bar settles at.
//
// Held by std::shared_ptr (the bounce steps keep only a weak reference). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

namespace tidora {

class DeviceHDiskBarView : public platform::ui::View {
 public:
  // The gauge with, bottom to top, an image view filling the bounds with "electricitybar_bg.png"
  // and the bar at (0, 0) with no width and the full height of the view.
  explicit DeviceHDiskBarView(const platform::ui::Rect& frame);
  ~DeviceHDiskBarView() override;

  // A new label with `frame`: black text in the system font of `fontSize`, clear background.
  static std::shared_ptr<platform::ui::Label> getFontLabel(const platform::ui::Rect& frame,
                                                           double fontSize);

  // The bounce display of `percentage`. Not animated: configStaticBarView(percentage). Animated:
  // the colour is set at once, then the bar grows to the share + 0.05 (at most the full width)
  // over `growingInterval` seconds, shrinks to the share - 0.05 (at least 0) over
  // `bouncingInterval` and settles at the share over `bouncingBackInterval`. Each step starts
  // when the previous one has run its course. The description label, when present, shows the
  // localized "state_estimated_time" filled with the whole percent.
  void showAnimated(bool animated, float percentage, float growingInterval, float bouncingInterval,
                    float bouncingBackInterval);
  // The quick display: as showAnimated, but one move to the share over `growingInterval`; the two
  // bounce intervals are accepted and not used.
  void showAnimated1(bool animated, float percentage, float growingInterval, float bouncingInterval,
                     float bouncingBackInterval);
  // Bar width = bounds width x `percentage` at once, keeping the bar's x, y and height, and the
  // colour of getBarViewColor. The steps of a bounce still running that have not begun are
  // dropped; a move already on screen plays to its end, then the bar shows the new width.
  void configStaticBarView(float percentage);

  // The bar colour for `percentage`: below 0.8 (33, 174, 255), from 0.8 (244, 146, 68), from 0.9
  // (249, 83, 83). NaN counts as 0.
  static platform::ui::Color getBarViewColor(float percentage);
  // An opaque colour from 0-255 components.
  static platform::ui::Color getColorFromR(int red, int green, int blue);
  // The localized "state_estimated_time" filled with the whole `percent` ("75% used"); a
  // translation whose format does not take one integer gives the bare number.
  static std::string usedCaption(int percent);

  // The coloured bar (never null: a null view is ignored).
  const std::shared_ptr<platform::ui::View>& barView() const { return barView_; }
  void setBarView(std::shared_ptr<platform::ui::View> view) {
    if (view) barView_ = std::move(view);
  }
  // Optional labels: none is created here. The description label is filled by the show calls.
  const std::shared_ptr<platform::ui::Label>& descriptionLabel() const { return descriptionLabel_; }
  void setDescriptionLabel(std::shared_ptr<platform::ui::Label> label) {
    descriptionLabel_ = std::move(label);
  }
  const std::shared_ptr<platform::ui::Label>& hourValueLabel() const { return hourValueLabel_; }
  void setHourValueLabel(std::shared_ptr<platform::ui::Label> label) {
    hourValueLabel_ = std::move(label);
  }
  const std::shared_ptr<platform::ui::Label>& minuteValueLabel() const { return minuteValueLabel_; }
  void setMinuteValueLabel(std::shared_ptr<platform::ui::Label> label) {
    minuteValueLabel_ = std::move(label);
  }

 private:
  // Steps 1-3 shared by both show calls: a new generation, the caption and the colour. Returns
  // the clamped share.
  float beginShow(float percentage);
  // Animates the bar's width to bounds width x `share` over `seconds`, then runs `next` if no
  // later show call has begun meanwhile.
  void animateWidth(float share, float seconds, std::function<void()> next);
  void setBarWidth(float share);

  std::shared_ptr<platform::ui::ImageView> backgroundView_;
  std::shared_ptr<platform::ui::View> barView_;
  std::shared_ptr<platform::ui::Label> descriptionLabel_;
  std::shared_ptr<platform::ui::Label> hourValueLabel_;
  std::shared_ptr<platform::ui::Label> minuteValueLabel_;
  // Counts show calls; a bounce step goes on only while its generation is the latest.
  uint64_t generation_ = 0;
};

}  // namespace tidora
