/*
 * Builds the agreement page in one pass and closes it again. create() first makes the controller,
 * then adds the toolbar, then the web view; both steps start from topOffset(), so the web view
 * begins exactly where the toolbar ends. The language picks a resource name, the name a bundle
 * path, and the path a file request. A tap on the back button reaches goBack(), which animates the
 * window's layer and dismisses the page.
 */
#include "src/common/IntroductionEulaViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/LanguageCheck.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Rect;

// Used for the toolbar and again for the web view's top, so the two stay in step: 20 + 44 = 64
// from system version 7, 44 before it.
constexpr double kToolbarHeight = 44;

std::string localized(std::string_view key) {
  return platform::Bundle::main().localizedString(key);
}

}  // namespace

// The parts are built after make_shared, not in the constructor, because backBarButtonItem() calls
// shared_from_this(), which throws until a shared pointer owns the controller.
std::shared_ptr<IntroductionEulaViewController> IntroductionEulaViewController::create() {
  auto controller = std::make_shared<IntroductionEulaViewController>(Passkey{});
  controller->configTopBar();
  controller->configEulaWebView();
  return controller;
}

std::string IntroductionEulaViewController::eulaResourceName() {
  if (LanguageCheck::isSimplifiedChinese()) return "EULA_zh";
  if (LanguageCheck::isTraditionalChinese()) return "EULA_tw";
  return "EULA_enus";
}

std::optional<std::filesystem::path> IntroductionEulaViewController::eulaFilePath() {
  return platform::Bundle::main().pathForResource(eulaResourceName(), "html");
}

// Compared as a number, not as text: "10.0" counts as later than 7, while as a string it would
// sort before "7".
double IntroductionEulaViewController::topOffset() {
  return platform::floatValue(platform::DeviceProfile::current().systemVersion) >= 7 ? 20 : 0;
}

// Each call makes a new button and overwrites backButton_. configTopBar() calls it once; after
// another call backButton() would no longer be the button in the toolbar.
std::shared_ptr<platform::ui::BarButtonItem> IntroductionEulaViewController::backBarButtonItem() {
  backButton_ = std::make_shared<platform::ui::Button>(Rect::make(0, 0, 58, 30));
  backButton_->setBackgroundImage(
      platform::ui::Image::namedOrMissing("eula_navBarBackBtn.png")->stretchableImage(15, 1),
      platform::ui::kControlStateNormal);
  backButton_->setBackgroundImage(
      platform::ui::Image::namedOrMissing("eula_navBarBackBtn_selected.png")
          ->stretchableImage(15, 1),
      platform::ui::kControlStateHighlighted);
  backButton_->setTitle(localized("introduction_eula_back_btn"), platform::ui::kControlStateNormal);
  backButton_->setTitleEdgeInsets({0, 6, 0, 0});
  backButton_->titleLabel()->setFont(Font::systemFontOfSize(14));
  backButton_->setTitleColor(Color::white(), platform::ui::kControlStateNormal);
  // Weak: the button lives in this controller's view, which must not keep the controller.
  std::weak_ptr<IntroductionEulaViewController> weak =
      std::static_pointer_cast<IntroductionEulaViewController>(shared_from_this());
  backButton_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->goBack();
      },
      platform::ui::kControlEventTouchUpInside);
  return std::make_shared<platform::ui::BarButtonItem>(backButton_);
}

void IntroductionEulaViewController::configTopBar() {
  const double width = view()->bounds().width();
  toolbar_ =
      std::make_shared<IntroductionEulaToolbar>(Rect::make(0, topOffset(), width, kToolbarHeight));
  toolbar_->setTintColor(Color::white());
  auto title = std::make_shared<platform::ui::BarButtonItem>(
      localized("EULA"), platform::ui::BarButtonItemStyle::Plain);
  // The flexible space comes last and takes the leftover width, which keeps the back button and
  // the title together at the left.
  toolbar_->setItems({backBarButtonItem(), title,
                      std::make_shared<platform::ui::BarButtonItem>(
                          platform::ui::BarButtonSystemItem::FlexibleSpace)});
  // The title's view can be looked up only after setItems(). The new font changes its width, so it
  // is resized and the toolbar laid out again at once; if the view is not a button, the title
  // keeps the toolbar's own look.
  if (auto titleButton =
          std::dynamic_pointer_cast<platform::ui::Button>(toolbar_->viewForItem(*title))) {
    titleButton->titleLabel()->setFont(Font::systemFontOfSize(14));
    titleButton->sizeToFit();
    toolbar_->setNeedsLayout();
    toolbar_->layoutIfNeeded();
  }
  view()->addSubview(toolbar_);
}

void IntroductionEulaViewController::configEulaWebView() {
  const Rect bounds = view()->bounds();
  const double top = topOffset() + kToolbarHeight;
  webView_ =
      platform::ui::WebView::create(Rect::make(0, top, bounds.width(), bounds.height() - top));
  // Without a file nothing is requested, but the empty web view is still added and the back button
  // still works.
  if (auto path = eulaFilePath()) {
    webView_->loadRequest(platform::ui::WebRequest{"file://" + path->string()});
  }
  view()->addSubview(webView_);
}

void IntroductionEulaViewController::goBack() {
  // A page that is in no window skips the transition and is still dismissed.
  if (auto window = view()->window()) {
    auto transition = platform::ui::Transition::animation();
    transition->setDuration(0.3);
    transition->setTimingFunction(platform::ui::MediaTimingFunction::easeInEaseOut());
    transition->setType(platform::ui::kTransitionPush);
    transition->setSubtype(platform::ui::kTransitionFromLeft);
    window->layer().addAnimation(transition, "");
  }
  // Not animated, because the window's transition already shows the change; a second animation
  // would run on top of it.
  dismissViewControllerAnimated(false);
}

}  // namespace tidora
