// The gallery pages of the progress ring and the counting label: the ring empty, part done, with
// round ends, showing what remains and cut out of a tint image as the memory screen draws it; the
// label at rest, part way through a count and with a two-letter unit.
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/DACircularProgressView.h"
#include "publish/ZNCommon/TextScrollingLabel.h"

namespace {

using platform::ui::Color;
using platform::ui::Rect;

const Color kDeepBlue = Color::hex(0x0D47A1);
const Color kBlue = Color::hex(0x1565C0);
const Color kOrange = Color::hex(0xF57C00);
const Color kTrackGrey = Color::hex(0xCFD8DC);

// The memory screen's ring size, centred in the window.
constexpr double kRingSide = 162.3057;

// A tint image for the ring: blue at the top turning orange at the bottom, the kind of picture
// the memory screen cuts its ring out of.
std::shared_ptr<platform::ui::Image> tintImage() {
  return platform::ui::Renderer::imageWithDrawing(
      platform::ui::Size{kRingSide, kRingSide}, 2, false, [](platform::ui::RenderContext& context) {
        constexpr int kBands = 32;
        for (int i = 0; i < kBands; ++i) {
          const double t = static_cast<double>(i) / (kBands - 1);
          context.setFillColor(Color(kBlue.red() + (kOrange.red() - kBlue.red()) * t,
                                     kBlue.green() + (kOrange.green() - kBlue.green()) * t,
                                     kBlue.blue() + (kOrange.blue() - kBlue.blue()) * t));
          context.fillRect(
              Rect::make(0, kRingSide * i / kBands, kRingSide, kRingSide / kBands + 1));
        }
      });
}

std::shared_ptr<tidora::DACircularProgressView> ringIn(platform::ui::Window& window) {
  auto ring = std::make_shared<tidora::DACircularProgressView>(
      Rect::make((320 - kRingSide) / 2, 120, kRingSide, kRingSide));
  ring->setTrackTintColor(kTrackGrey);
  ring->setProgressTintColor(kBlue);
  ring->setThicknessRatio(0.2f);
  window.addSubview(ring);
  return ring;
}

void renderRing(const std::filesystem::path& dir) {
  struct State {
    const char* file;
    float progress;
    bool rounded;
    bool remaining;
  };
  for (const State& state : {State{"progressRing-empty.png", 0.0f, false, false},
                             State{"progressRing-third.png", 0.33f, false, false},
                             State{"progressRing-rounded.png", 0.7f, true, false},
                             State{"progressRing-remaining.png", 0.3f, false, true},
                             State{"progressRing-full.png", 1.0f, false, false}}) {
    auto window = tidora::app::galleryWindow(480);
    auto ring = ringIn(*window);
    ring->setRoundedCorners(state.rounded ? 1 : 0);
    ring->setDisplayWithClockwise(state.remaining);
    ring->setProgress(state.progress);
    tidora::app::writeGalleryPng(*window, dir, state.file);
  }

  // As the memory screen sets its ring up: clear tints, round ends, the sector cut out of an
  // image.
  auto window = tidora::app::galleryWindow(480);
  window->setBackgroundColor(kDeepBlue);
  auto ring = ringIn(*window);
  ring->setTrackTintColor(Color::clear());
  ring->setProgressTintColor(Color::clear());
  ring->setRoundedCorners(1);
  ring->setProgressTintImage(tintImage());
  ring->setProgress(0.62f);
  tidora::app::writeGalleryPng(*window, dir, "progressRing-tintImage.png");
}

void renderCountingLabel(const std::filesystem::path& dir) {
  struct State {
    const char* file;
    const char* unit;
    int from;
    int shown;  // the step on show; equal to `from` for a label at rest
  };
  for (const State& state : {State{"countingLabel-percent.png", "%", 40, 40},
                             State{"countingLabel-counting.png", "%", 0, 27},
                             State{"countingLabel-megabytes.png", "MB", 120, 120}}) {
    auto window = tidora::app::galleryWindow(480);
    window->setBackgroundColor(kDeepBlue);
    auto label = std::make_shared<tidora::TextScrollingLabel>(Rect::make(40, 200, 240, 60));
    label->setFont(platform::ui::Font::boldSystemFontOfSize(44));
    label->setTextColor(Color::white());
    label->setTextAlignment(platform::ui::TextAlignment::Center);
    label->setAfterText(std::string(state.unit));
    label->setNumber(state.from, false);
    if (state.shown != state.from) {
      // One step of a count from `from` to 55, as the run loop would deliver it, and nothing left
      // waiting afterwards.
      label->setTextWithAnimationWithFrom(state.from, 55);
      label->setIntegerNumberObject(state.shown);
      label->cancelAnimationing();
    }
    window->addSubview(label);
    tidora::app::writeGalleryPng(*window, dir, state.file);
  }
}

TIDORA_GALLERY_ENTRY(progressRing, renderRing);
TIDORA_GALLERY_ENTRY(countingLabel, renderCountingLabel);

}  // namespace
