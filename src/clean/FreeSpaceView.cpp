/*
 * Clears the view and builds the figure anew on each update, so an amount without a shape leaves
 * it empty.
 */
#include "src/clean/FreeSpaceView.h"

#include <fmt/format.h>

#include "platform/foundation/Bundle.h"
#include "src/clean/DigitHelper.h"
#include "src/clean/FigureLayout.h"

namespace tidora {

namespace {

// 1000 MiB rather than 1024: the MB layouts end at three digits, so 1000 MiB already shows as 1000
// / 1024 GB, "1.0".
constexpr uint64_t kMBLimit = uint64_t{1000} << 20;

}  // namespace

std::shared_ptr<FreeSpaceView> FreeSpaceView::create(const platform::ui::Rect& frame) {
  return std::make_shared<FreeSpaceView>(Token{}, frame);
}

FreeSpaceView::FreeSpaceView(Token, const platform::ui::Rect& frame) : View(frame) {}

std::shared_ptr<platform::ui::Label> FreeSpaceView::getAvailableLabel(
    const platform::ui::Rect& frame) {
  return figureCaption(frame, platform::Bundle::main().localizedString("storageClean_canUse"));
}

void FreeSpaceView::updateDisplayingValue(uint64_t bytes) {
  DigitHelper::resetDigits(*this);
  if (bytes < kMBLimit) {
    // The shift drops any part of a MB: one byte short of 8 MiB shows "7".
    const std::string text = fmt::format("{}", bytes >> 20);
    if (const auto shape = mbFigureShape(text)) {
      layoutFigure(*this, *shape, text, "mb.png", getAvailableLabel({}), false);
    }
    return;
  }
  const GBFigureText figure = gbFigureText(static_cast<float>(bytes) / (1u << 30));
  if (const auto shape = gbFigureShape(figure.text)) {
    layoutFigure(*this, *shape, figure.text, figure.unit, getAvailableLabel({}), false);
  }
}

}  // namespace tidora
