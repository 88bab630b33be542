/*
 * Lays an agreement overlay over the app's navigation view until the user has accepted.
 * configEulaView decides whether one is needed, and create builds it and connects its three
 * controls. The checkbox flips eulaSelectedFlag_, which governs whether the start button reacts;
 * the link opens the agreement page while the overlay stays in place. Only the start button ends
 * it: it removes the overlay and stores the acceptance that configEulaView checks the next time.
 */
#include "src/common/IntroductionEulaView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/common.h"
#include "src/common/AppDelegate.h"
#include "src/common/IntroductionEulaViewController.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Rect;

const Color kOverlayBackground = Color::rgb(219, 233, 243);
const Color kLinkColor = Color::rgb(92, 118, 147);
const Color kStartColor = Color::rgb(117, 159, 228);
// Shown while the box is unticked. userSwitchEulaState swaps it with kStartColor.
const Color kStartDisabledColor = Color::rgb(185, 203, 230);

std::string localized(std::string_view key) {
  return platform::Bundle::main().localizedString(key);
}

// The controls stand 40 points lower on the taller screen.
double tallOffset() {
  // Added to the top of the checkbox, link and start button only; the bar and picture stay put.
  // The checkbox, for example, stands at 373 or at 413.
  return common::isIphone5orTouch5() ? 40 : 0;
}

}  // namespace

// The controls are set up here and not in the constructor because onTap needs shared_from_this(),
// which works only once make_shared has handed the object to its owner. Creating the view directly
// would leave it without controls.
std::shared_ptr<IntroductionEulaView> IntroductionEulaView::create(const Rect& frame) {
  auto view = std::make_shared<IntroductionEulaView>(Passkey{}, frame);
  view->configAcceptEulaCheckbox();
  view->configEulaLinkButton();
  view->configStartButton();
  if (auto stat = QVStat::sharedInstance()) stat->trackPageview(kPageName);
  return view;
}

IntroductionEulaView::IntroductionEulaView(Passkey, const Rect& frame) : View(frame) {
  setBackgroundColor(kOverlayBackground);
  const double width = frame.width();

  topBar_ = std::make_shared<platform::ui::Label>(Rect::make(0, 0, width, 44));
  topBar_->setBackgroundColor(
      Color::pattern(platform::ui::Image::namedOrMissing("eula_topBarBackground.png")));
  topBar_->setTextAlignment(platform::ui::TextAlign::Center);
  topBar_->setTextColor(Color::white());
  topBar_->setText(localized("introduction_thank_you"));
  addSubview(topBar_);

  // Starts at 44, where the bar ends, and reaches down to 307.
  picture_ = std::make_shared<platform::ui::ImageView>(Rect::make(0, 44, width, 263));
  picture_->setImage(platform::ui::Image::namedOrMissing("introduction_top_ad.png"));
  addSubview(picture_);
}

// Reads what startRightNow stored. Ticking the box alone does not change it, so a user who ticks
// it and leaves is asked again.
bool IntroductionEulaView::isUserAcceptedEula() {
  return platform::UserDefaults::standard().boolForKey(kUserAcceptedEulaKey);
}

// Makes a touch released inside `control` call `action` on this view. Locking the weak pointer
// keeps the view alive while the action runs, and a tap that comes after the view is gone does
// nothing.
void IntroductionEulaView::onTap(platform::ui::Control& control,
                                 void (IntroductionEulaView::*action)()) {
  // Weak: the control lives in this view's tree, which must not keep the view.
  std::weak_ptr<IntroductionEulaView> weak =
      std::static_pointer_cast<IntroductionEulaView>(shared_from_this());
  control.addTarget(
      this,
      [weak, action](platform::ui::Control&) {
        if (auto self = weak.lock()) ((*self).*action)();
      },
      platform::ui::kControlEventTouchUpInside);
}

void IntroductionEulaView::configAcceptEulaCheckbox() {
  acceptEulaButton_ =
      std::make_shared<platform::ui::Button>(Rect::make(5, 373 + tallOffset(), 50, 32));
  acceptEulaButton_->setImage(
      platform::ui::Image::namedOrMissing("introduction_accept_button_unchecked.png"),
      platform::ui::kControlStateNormal);
  acceptEulaButton_->setImage(
      platform::ui::Image::namedOrMissing("introduction_accept_button_checked.png"),
      platform::ui::kControlStateSelected);
  acceptEulaButton_->setSelected(eulaSelectedFlag_);
  onTap(*acceptEulaButton_, &IntroductionEulaView::userSwitchEulaState);
  addSubview(acceptEulaButton_);
}

void IntroductionEulaView::configEulaLinkButton() {
  const Font font = Font::systemFontOfSize(16);
  const std::string title = localized("introduction_accept_eula_link");
  // Measured with the same font the title is drawn in, so the button is exactly as wide as the
  // translated text. Change the font in one place and the other must follow.
  const double titleWidth = platform::ui::sizeWithFont(title, font).width;
  eulaLinkButton_ = UIUnderlinedButton::underlinedButton();
  // The checkbox covers 5 to 55 across, so the link begins 2 points to its right.
  eulaLinkButton_->setFrame(Rect::make(57, 380 + tallOffset(), titleWidth, 18));
  eulaLinkButton_->titleLabel()->setFont(font);
  eulaLinkButton_->setTitle(title, platform::ui::kControlStateNormal);
  eulaLinkButton_->setContentHorizontalAlignment(platform::ui::ContentHorizontalAlignment::Left);
  eulaLinkButton_->setTitleColor(kLinkColor, platform::ui::kControlStateNormal);
  onTap(*eulaLinkButton_, &IntroductionEulaView::userPressedEulaLink);
  addSubview(eulaLinkButton_);
}

void IntroductionEulaView::configStartButton() {
  const bool tall = common::isIphone5orTouch5();
  // Unlike the bar and picture, the button does not follow the frame's width: it covers 40 to 280,
  // which is centred only on a view 320 points wide.
  startButton_ = std::make_shared<platform::ui::Button>(
      Rect::make(40, 410 + tallOffset(), 240, tall ? 43 : 40));
  startButton_->setTitle(localized("introduction_eula_startRightNow"),
                         platform::ui::kControlStateNormal);
  startButton_->setContentHorizontalAlignment(platform::ui::ContentHorizontalAlignment::Center);
  startButton_->titleLabel()->setFont(Font::systemFontOfSize(16));
  startButton_->setTitleColor(Color::white(), platform::ui::kControlStateNormal);
  // White on the light blue alone reads poorly; a soft dark edge under the letters lifts them.
  startButton_->setTitleShadowColor(Color::black().withAlpha(0.35),
                                    platform::ui::kControlStateNormal);
  startButton_->titleLabel()->setShadowOffset({0, 1});
  startButton_->setBackgroundColor(kStartColor);
  onTap(*startButton_, &IntroductionEulaView::startRightNow);
  addSubview(startButton_);
}

// Keeps the flag, the tick and the start button in step. The button is blocked by turning off its
// interaction, not through a control state, so its colour has to be changed by hand as well.
void IntroductionEulaView::userSwitchEulaState() {
  eulaSelectedFlag_ = !eulaSelectedFlag_;
  acceptEulaButton_->setSelected(eulaSelectedFlag_);
  startButton_->setUserInteractionEnabled(eulaSelectedFlag_);
  startButton_->setBackgroundColor(eulaSelectedFlag_ ? kStartColor : kStartDisabledColor);
}

void IntroductionEulaView::userPressedEulaLink() {
  auto delegate =
      std::dynamic_pointer_cast<AppDelegate>(platform::ui::Application::shared().delegate());
  if (!delegate || !delegate->window()) return;
  std::shared_ptr<platform::ui::ViewController> root = delegate->window()->rootViewController();
  if (!root) return;
  // Only the slide depends on the window; without one the page is still presented, just with no
  // animation.
  if (auto window = root->view()->window()) {
    auto transition = platform::ui::Transition::animation();
    transition->setDuration(0.3);
    transition->setTimingFunction(platform::ui::MediaTimingFunction::linear());
    transition->setType(platform::ui::kTransitionPush);
    transition->setSubtype(platform::ui::kTransitionFromRight);
    window->layer().addAnimation(transition, "");
  }
  // Presented with its own animation off, because the push from the right added to the window
  // above already provides the movement.
  root->presentViewController(IntroductionEulaViewController::create(), false);
}

void IntroductionEulaView::startRightNow() {
  // Keep this view alive until the end: removing it may drop the last owner.
  auto self = shared_from_this();
  removeFromSuperview();
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  // From here on configEulaView answers null and adds no further overlay.
  defaults.setBool(kUserAcceptedEulaKey, true);
  defaults.synchronize();
  if (auto stat = QVStat::sharedInstance()) stat->trackFuncUsing("Eula.accept", "ClickButton");
}

// Can be called repeatedly: it adds an overlay only if the agreement is not yet accepted and none
// is among the view's direct subviews. Null covers both of those cases, so it does not tell the
// caller that the user has accepted.
std::shared_ptr<IntroductionEulaView> configEulaView(platform::ui::View& navigationView) {
  if (IntroductionEulaView::isUserAcceptedEula()) return nullptr;
  for (const auto& subview : navigationView.subviews()) {
    if (dynamic_cast<IntroductionEulaView*>(subview.get())) return nullptr;
  }
  auto overlay = IntroductionEulaView::create(IntroductionEulaView::kFrameOverMemoryBoost);
  navigationView.addSubview(overlay);
  return overlay;
}

}  // namespace tidora
