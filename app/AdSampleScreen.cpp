#include "app/AdSampleScreen.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/foundation/Bundle.h"
#include "platform/system/System.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "src/device/DeviceHDiskBarView.h"

namespace tidora::app {

using platform::ui::Color;
using platform::ui::Rect;

namespace {

// The screen's view: it keeps the used share in the middle of what shows of it between the
// navigation bar, which the view may extend under, and the bottom bar.
class SampleView : public platform::ui::View {
 public:
  SampleView(const Rect& frame, std::function<void()> layout)
      : View(frame), layout_(std::move(layout)) {}
  void layoutSubviews() override { layout_(); }

 private:
  std::function<void()> layout_;
};

}  // namespace

void AdSampleScreen::loadView() {
  BaseADViewController::loadView();
  const auto plain = view();
  std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
  auto sample = std::make_shared<SampleView>(plain->frame(), [weak] {
    if (auto screen = std::static_pointer_cast<AdSampleScreen>(weak.lock())) {
      screen->placeUsedLabel();
    }
  });
  sample->setAutoresizingMask(plain->autoresizingMask());
  setView(sample);
}

void AdSampleScreen::placeUsedLabel() {
  if (!usedLabel_ || !panel_) return;
  double top = 0;
  const auto navigation = navigationController();
  if (navigation && !navigation->isNavigationBarHidden() && view()->window()) {
    const auto& bar = *navigation->navigationBar();
    top = std::max(0.0, bar.convertRect(bar.bounds(), view().get()).maxY());
  }
  const double width = view()->bounds().size.width;
  usedLabel_->setFrame(Rect::make(0, top, width, std::max(0.0, panel_->frame().minY() - top)));
}

std::shared_ptr<AdSampleScreen> AdSampleScreen::showIn(platform::ui::Window& window) {
  auto screen = std::make_shared<AdSampleScreen>();
  screen->setTitle(
      platform::Bundle::main().localizedString("setting_introduce_memory_clean_title"));
  // Below the bars, as the main screens lie: the strip's place is measured from the view's frame.
  screen->setEdgesForExtendedLayout(platform::ui::kRectEdgeNone);
  window.makeKeyAndVisible();
  window.setRootViewController(std::make_shared<platform::ui::NavigationController>(screen));
  return screen;
}

void AdSampleScreen::viewDidLoad() {
  const Rect area = view()->bounds();
  view()->setBackgroundColor(Color::rgb(39, 174, 96));
  // The bottom bar, as on the main screens: the strip stops right above it.
  const double panelHeight = 49;
  // The machine's memory in use, as `tidora status` reads it: the label spans the area that
  // shows (placeUsedLabel), which centres its text there.
  usedLabel_ = std::make_shared<platform::ui::Label>();
  const auto memory = platform::System::source()->memory();
  // Said as the device screen's disk bar says it.
  usedLabel_->setText(memory ? DeviceHDiskBarView::usedCaption(
                                   static_cast<int>(std::lround(memory->usedShare() * 100)))
                             : platform::Bundle::main().localizedString("memory_in_use_unknown"));
  usedLabel_->setFont(platform::ui::Font::boldSystemFontOfSize(24));
  usedLabel_->setTextColor(Color::white());
  usedLabel_->setTextAlignment(platform::ui::TextAlignment::Center);
  usedLabel_->setBackgroundColor(Color::clear());
  view()->addSubview(usedLabel_);
  panel_ = std::make_shared<platform::ui::View>(
      Rect::make(0, area.size.height - panelHeight, area.size.width, panelHeight));
  panel_->setBackgroundColor(Color::rgb(22, 96, 56));
  // The container sizes the view after it loaded.
  panel_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleTopMargin);
  view()->addSubview(panel_);
}

void AdSampleScreen::adViewWillShow(kADView& strip) {
  BaseADViewController::adViewWillShow(strip);
  view()->bringSubviewToFront(panel_);
  shown_ = true;
}

}  // namespace tidora::app
