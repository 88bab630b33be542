/*
 * Draws a share as the width of a bar inside the view's bounds, either at once or through timed
 * moves. The animated displays go through beginShow, which sets caption and colour, and then
 * animateWidth, which moves the bar and may hand on to a follow-up step. A bounce is three such
 * moves, nested so that the end of one starts the next. The moves share generation_, which is
 * raised at the start of a display and checked before a follow-up runs.
 */
#include "src/device/DeviceHDiskBarView.h"

#include <fmt/printf.h>

#include <cmath>
#include <string>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Rect;

// How far the bounce display overshoots the share, up and then down.
constexpr float kBounce = 0.05f;

// NaN is tested by name because it fails both comparisons and would otherwise be returned
// unchanged and end up in the bar's frame. Infinity gives 1.
float clampShare(float share) {
  if (std::isnan(share) || share < 0) return 0;
  return share > 1 ? 1 : share;
}

}  // namespace

DeviceHDiskBarView::DeviceHDiskBarView(const Rect& frame) : View(frame) {
  backgroundView_ = std::make_shared<platform::ui::ImageView>(bounds());
  backgroundView_->setImage(platform::ui::Image::namedOrMissing("electricitybar_bg.png"));
  addSubview(backgroundView_);
  barView_ = std::make_shared<platform::ui::View>(Rect::make(0, 0, 0, bounds().size.height));
  addSubview(barView_);
}

DeviceHDiskBarView::~DeviceHDiskBarView() = default;

std::shared_ptr<platform::ui::Label> DeviceHDiskBarView::getFontLabel(const Rect& frame,
                                                                      double fontSize) {
  auto label = std::make_shared<platform::ui::Label>(frame);
  label->setTextColor(Color::black());
  label->setFont(platform::ui::Font::systemFontOfSize(fontSize));
  label->setBackgroundColor(Color::clear());
  return label;
}

void DeviceHDiskBarView::showAnimated(bool animated, float percentage, float growingInterval,
                                      float bouncingInterval, float bouncingBackInterval) {
  if (!animated) {
    configStaticBarView(percentage);
    return;
  }
  const float share = beginShow(percentage);
  // Both turning points stay on the track: 0.5 goes to 0.55 and then 0.45, 0.97 stops at 1 and
  // dips to 0.92, and 0.03 reaches 0.08 and dips to 0.
  const float over = share <= 1 - kBounce ? share + kBounce : 1.0f;
  const float under = share >= kBounce ? share - kBounce : 0.0f;
  std::weak_ptr<View> weakSelf = weak_from_this();
  animateWidth(
      over, growingInterval, [weakSelf, share, under, bouncingInterval, bouncingBackInterval] {
        auto self = std::static_pointer_cast<DeviceHDiskBarView>(weakSelf.lock());
        if (!self) return;
        self->animateWidth(under, bouncingInterval, [weakSelf, share, bouncingBackInterval] {
          auto self = std::static_pointer_cast<DeviceHDiskBarView>(weakSelf.lock());
          if (self) self->animateWidth(share, bouncingBackInterval, {});
        });
      });
}

void DeviceHDiskBarView::showAnimated1(bool animated, float percentage, float growingInterval,
                                       float /*bouncingInterval*/, float /*bouncingBackInterval*/) {
  if (!animated) {
    configStaticBarView(percentage);
    return;
  }
  animateWidth(beginShow(percentage), growingInterval, {});
}

void DeviceHDiskBarView::configStaticBarView(float percentage) {
  // Raising the number without starting a move is enough to drop a bounce's remaining steps, since
  // they compare it when the step before them ends.
  ++generation_;
  const float share = clampShare(percentage);
  setBarWidth(share);
  barView_->setBackgroundColor(getBarViewColor(share));
}

Color DeviceHDiskBarView::getBarViewColor(float percentage) {
  // Clamped here as well, because callers can pass a raw share straight to this static method.
  const float share = clampShare(percentage);
  if (share < 0.8f) return getColorFromR(33, 174, 255);
  if (share < 0.9f) return getColorFromR(244, 146, 68);
  return getColorFromR(249, 83, 83);
}

Color DeviceHDiskBarView::getColorFromR(int red, int green, int blue) {
  return Color(red / 255.0, green / 255.0, blue / 255.0, 1.0);
}

std::string DeviceHDiskBarView::usedCaption(int percent) {
  const std::string format = platform::Bundle::main().localizedString("state_estimated_time");
  // A translation that takes no integer shows the bare number rather than ending the app.
  try {
    return fmt::sprintf(format, percent);
  } catch (const fmt::format_error&) {
    return std::to_string(percent);
  }
}

float DeviceHDiskBarView::beginShow(float percentage) {
  ++generation_;
  const float share = clampShare(percentage);
  // The cast cuts the fraction off, so 0.999 reads 99 and 100 appears only for a full share.
  if (descriptionLabel_) descriptionLabel_->setText(usedCaption(static_cast<int>(share * 100)));
  barView_->setBackgroundColor(getBarViewColor(share));
  return share;
}

void DeviceHDiskBarView::animateWidth(float share, float seconds, std::function<void()> next) {
  // Copied now, because generation_ may have moved on by the time the completion block runs.
  const uint64_t generation = generation_;
  std::weak_ptr<View> weakSelf = weak_from_this();
  platform::ui::ViewAnimation::animateWithDuration(
      seconds, [this, share] { setBarWidth(share); },
      [weakSelf, generation, next = std::move(next)](bool /*finished*/) {
        auto self = std::static_pointer_cast<DeviceHDiskBarView>(weakSelf.lock());
        // The finished flag is not consulted; a changed number is what tells that another display
        // took over. An empty next marks the last move of a chain.
        if (!self || self->generation_ != generation || !next) return;
        next();
      });
}

void DeviceHDiskBarView::setBarWidth(float share) {
  // Starts from the current frame so that a bar placed elsewhere keeps its x, y and height.
  Rect frame = barView_->frame();
  frame.size.width = bounds().size.width * share;
  barView_->setFrame(frame);
}

}  // namespace tidora
