/*
 * Drives the memory screen through its cycle: scan, ready or no need, clear, result panel, and
 * back to a new scan. An appearance starts the scan through firstShow; MemBooster answers through
 * the delegate methods while the ring and figures animate, and the later of the two moves the
 * screen on. The figures gathered during the scan are stored in members and played back by
 * startClear, which does not wait for the engine again. Steps are chained by delayed requests
 * filed under token members, and callbacks hold the screen weakly. The panel and the alarm button
 * are rebuilt after each closing.
 */
#include "src/clean/NewMemoryCleaningViewController.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/LanguageCheck.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/SoundPlayHelper.h"
#include "publish/ZNCommon/common.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/ForceSharePresenter.h"
#include "publish/ZNShare/ZNShare.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/BeatUsers.h"
#include "src/clean/BoostNowGuideView.h"
#include "src/clean/CleanScreenActions.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/StorageHelper.h"
#include "src/common/IntroductionEulaView.h"
#include "src/device/DeviceInformationViewController.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ViewAnimation;

namespace {

// The ring's container. The used share's figure is centred in a label of its own with the "%"
// sign in another: the sign follows the digits as the figure changes, at the distance it keeps
// behind two digits, so that every share reads as the app writes one ("9%", "23%", "100%").
class RingView : public View {
 public:
  RingView(const Rect& frame, std::function<void()> layout)
      : View(frame), layout_(std::move(layout)) {}
  void layoutSubviews() override { layout_(); }

 private:
  // Runs in each layout pass of the ring; getProgressView passes a callback that puts the percent
  // sign behind the digits.
  std::function<void()> layout_;
};

constexpr char kShowBadge[] = "memory_showBadge";
constexpr char kHideBadge[] = "memory_hideBadge";
constexpr char kShareClearMemory[] = "shareClearMemory";
constexpr char kJumpToGuide[] = "knotification_memory_jumptoboostnowguide";
constexpr char kForceRestart[] = "forceRestart";
constexpr char kForceShareMemoryBoost[] = "notif.forceshare.memoryboost";
constexpr double kRingSide = 162.3057;
constexpr double kOverlaySide = 175;
constexpr uint64_t kMiB = 1024 * 1024;

std::string localized(const char* key) { return platform::Bundle::main().localizedString(key); }

std::shared_ptr<QVStat> stat() { return QVStat::sharedInstance(); }

// A whole number of MiB as an int the labels and the report take, saturated.
int32_t clampToInt32(int64_t value) {
  // The clamp works in 64 bits before the narrowing: 3000000000 becomes 2147483647 instead of
  // wrapping to a negative number.
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// (int)(value), saturated, and 0 for what is not a number.
int64_t truncatedInteger(double value) {
  if (std::isnan(value)) return 0;
  // Just below the largest int64_t, about 9.22e18. That maximum itself rounds up when turned into
  // a double, and casting the rounded value back would be out of range.
  constexpr double kLimit = 9.0e18;
  return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

std::shared_ptr<ImageView> imageView(const Rect& frame, const char* image) {
  auto view = std::make_shared<ImageView>(frame);
  view->setImage(platform::ui::Image::namedOrMissing(image));
  view->setBackgroundColor(Color::clear());
  return view;
}

// In the 191 x 175 ring container the centre is (95.5, 87.5), so an overlay with side 175 starts
// at (8, 0).
Rect centredOn(platform::ui::Point centre, double side) {
  return Rect::make(centre.x - side / 2, centre.y - side / 2, side, side);
}

void setAlpha(const std::vector<std::shared_ptr<View>>& views, double alpha) {
  for (const auto& view : views) {
    // Entries may be null and are passed over.
    if (view) view->setAlpha(alpha);
  }
}

std::weak_ptr<NewMemoryCleaningViewController>& lastMade() {
  // Held weakly, so remembering the last screen does not keep it alive.
  static std::weak_ptr<NewMemoryCleaningViewController> screen;
  return screen;
}

NewMemoryCleaningViewController::ScreenFactory& settingsFactory() {
  static NewMemoryCleaningViewController::ScreenFactory factory;
  return factory;
}

NewMemoryCleaningViewController::ScreenFactory& deviceFactory() {
  static NewMemoryCleaningViewController::ScreenFactory factory;
  return factory;
}

}  // namespace

// ---- Placeholders of localized formats ----

std::string fillPlaceholders(const std::string& format, const std::vector<std::string>& args) {
  // Unnumbered placeholders take the arguments in turn and numbered ones pick theirs: "%2$@ of
  // %1$@" with "a" and "b" gives "b of a". A placeholder whose argument is missing vanishes from
  // the text. The arguments are ready-made strings, so flags, width and precision are skipped
  // without effect.
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    // "%2$@": the argument's number.
    size_t number = 0;
    // Reads ahead on k and leaves j in place, since digits may also be a width, as in "%5d"; only
    // a following "$" makes them an argument number. The cap at 1000 keeps a long run of digits
    // from overflowing.
    size_t k = j;
    while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) {
      number = std::min<size_t>(number * 10 + (format[k] - '0'), 1000);
      ++k;
    }
    const bool positional = k > j && k < format.size() && format[k] == '$';
    if (positional) j = k + 1;
    // Steps over flags, width and precision, then over length letters. A search that begins past
    // the end returns npos again, so the one check below covers both running out.
    j = format.find_first_not_of("-+ #0123456789.*", j);
    j = format.find_first_not_of("hlqLzjt", j);
    // The npos test has to come first, as format[j] is read after it. A "%" at the very end of the
    // text, as in "100%", is kept this way.
    if (j == std::string::npos || !std::strchr("@dDiuUxXoOfFeEgGaAsScCp", format[j])) {
      out += '%';  // not a placeholder: kept as written
      continue;
    }
    // "%0$@" names no argument and gets an index past the end, so it is dropped. A numbered
    // placeholder does not advance the turn of the unnumbered ones.
    const size_t index = positional ? (number > 0 ? number - 1 : args.size()) : next++;
    if (index < args.size()) out += args[index];
    // Stops on the conversion letter; the loop's own step moves past it.
    i = j;
  }
  return out;
}

// ---- Creation ----

std::shared_ptr<NewMemoryCleaningViewController> NewMemoryCleaningViewController::create() {
  // The views are built here and not in the constructor because their callbacks use
  // weak_from_this, which yields nothing until a shared_ptr owns the screen.
  auto screen = std::make_shared<NewMemoryCleaningViewController>(Token{});
  lastMade() = screen;
  // The panel's first use of the view loads it, so viewDidLoad runs before the panel exists.
  screen->configBottomTabPanel();
  // Needs the tab panel from the call before, since the button is placed on it.
  screen->configDazzlingButton();
  screen->setEdgesForExtendedLayout(platform::ui::kRectEdgeNone);
  return screen;
}

std::shared_ptr<NewMemoryCleaningViewController>
NewMemoryCleaningViewController::findClearViewController() {
  // Null when no screen was made or the last one made is gone; an older screen that still lives is
  // not found.
  return lastMade().lock();
}

void NewMemoryCleaningViewController::setSettingsFactory(ScreenFactory factory) {
  settingsFactory() = std::move(factory);
}

void NewMemoryCleaningViewController::setDeviceFactory(ScreenFactory factory) {
  deviceFactory() = std::move(factory);
}

NewMemoryCleaningViewController::NewMemoryCleaningViewController(Token)
    : reporter_(&AsyncReportResultHelper::reportMemoryBoostResult) {}

NewMemoryCleaningViewController::~NewMemoryCleaningViewController() {
  // The tokens are addresses of members. Requests left under them would outlive the screen, and a
  // later object at the same address could share their key.
  for (const char* token : {&startScanToken_, &scanStepToken_, &findScanToken_,
                            &clearCompleteToken_, &badgeToken_, &otherToken_}) {
    platform::cancelPerformRequests(token);
  }
}

std::shared_ptr<NewMemoryCleaningViewController> NewMemoryCleaningViewController::self() {
  return std::static_pointer_cast<NewMemoryCleaningViewController>(shared_from_this());
}

void NewMemoryCleaningViewController::onMain(
    std::function<void(NewMemoryCleaningViewController&)> step) {
  // Taken on the calling thread, which may be the engine's. The screen is locked only when the
  // step runs, and a step for a screen that has gone is dropped.
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::runOnMain([weak, step = std::move(step)] {
    if (auto screen = std::static_pointer_cast<NewMemoryCleaningViewController>(weak.lock())) {
      step(*screen);
    }
  });
}

void NewMemoryCleaningViewController::after(
    const void* token, double seconds, std::function<void(NewMemoryCleaningViewController&)> step) {
  // The token serves as the key for cancelling, so steps that share a token are cancelled
  // together. As in onMain, a pending step does not keep the screen alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::performAfterDelay(token, seconds, [weak, step = std::move(step)] {
    if (auto screen = std::static_pointer_cast<NewMemoryCleaningViewController>(weak.lock())) {
      step(*screen);
    }
  });
}

void NewMemoryCleaningViewController::tellStep(const std::string& step) {
  if (stepObserver_) stepObserver_(step);
}

bool NewMemoryCleaningViewController::showsClearModule() const {
  return MainScreenHooks::shared().showClearModule();
}

bool NewMemoryCleaningViewController::isTallScreen() const { return common::isIphone5orTouch5(); }

bool NewMemoryCleaningViewController::isHighDevice() const {
  return DazzlingButton::isHighDevice(MainScreenHooks::shared().model());
}

// ---- Building ----

void NewMemoryCleaningViewController::configBottomTabPanel() {
  const platform::ui::Size size = view()->frame().size;
  // From system version 7 the view runs under the status bar.
  const bool version7 = common::isIos6Later() && !common::isIos6();
  // With a view 568 high the panel's top is at 568 - 48 - 44 - 20 = 456 from system version 7, and
  // at 476 before it.
  tabPannel_ = BottomTabPanel::create(
      Rect::make(0, size.height - 48 - 44 - (version7 ? 20 : 0), size.width, 48), true, false);
  view()->addSubview(tabPannel_);
}

void NewMemoryCleaningViewController::configDazzlingButton() {
  const double width = view()->frame().size.width;
  // Centred, at x = 106 on a width of 320, and rising 22 points above the panel's top edge.
  actionButton_ = DazzlingButton::create(Rect::make((width - 108) / 2, -22, 108, 70));
  actionButton_->setMemLightViewImage();
  actionButton_->setEnabled(false);
  tabPannel_->addSubview(actionButton_);
}

void NewMemoryCleaningViewController::viewDidLoad() {
  // The red is the view's own background and so the lowest layer. The calls below add views from
  // back to front, which is why the colour views come first. The running apps have to be fetched
  // before the table that lists them is made.
  view()->setBackgroundColor(redColor());
  configBgColorView();
  getData();
  progressAppInfoArray_ = MemBooster::sharedInstance().getRunningApps();
  getProgressView();
  getAppTableView();
  getCompleteView();
  isFirstShow_ = true;
  if (showsClearModule()) observeNotifications();
}

void NewMemoryCleaningViewController::observeNotifications() {
  observing_ = true;
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto on = [weak](std::function<void(NewMemoryCleaningViewController&,
                                      const platform::Notification&)> handler) {
    // Each handler is wrapped so that the registration holds the screen weakly and a notification
    // that arrives after its end does nothing.
    return [weak, handler = std::move(handler)](const platform::Notification& notification) {
      if (auto screen = std::static_pointer_cast<NewMemoryCleaningViewController>(weak.lock())) {
        handler(*screen, notification);
      }
    };
  };
  observers_.push_back(center.addObserver(
      kJumpToGuide, nullptr,
      on([](NewMemoryCleaningViewController& s, const auto&) { s.jumpToBoostNowGuide(); })));
  observers_.push_back(center.addObserver(
      kShareClearMemory, nullptr,
      on([](NewMemoryCleaningViewController& s, const auto&) { s.shareMemory(); })));
  observers_.push_back(center.addObserver(
      kForceRestart, nullptr,
      on([](NewMemoryCleaningViewController& s, const auto&) { s.forceFirstShow(); })));
  observers_.push_back(
      center.addObserver(kForceShareMemoryBoost, nullptr,
                         on([](NewMemoryCleaningViewController& s, const auto& notification) {
                           s.shareForceShareResult(notification);
                         })));
}

void NewMemoryCleaningViewController::configBgColorView() {
  // Yellow lies over the red background and green over yellow. The screen changes colour by fading
  // the upper layers out: without green it looks yellow, and without both it looks red.
  yellowView_ = std::make_shared<View>(view()->bounds());
  yellowView_->setBackgroundColor(yellowColor());
  view()->addSubview(yellowView_);
  greenView_ = std::make_shared<View>(view()->bounds());
  greenView_->setBackgroundColor(greenColor());
  view()->addSubview(greenView_);
}

void NewMemoryCleaningViewController::getData() {
  scanTimeInterval_ = kScanSeconds;
  clearTimeInterval_ = kClearSeconds;
  isDelegateCalled_ = false;
}

void NewMemoryCleaningViewController::getProgressView() {
  const bool tall = isTallScreen();
  // The screen owns the ring and the ring keeps the callback, so a strong pointer here would form
  // a cycle and neither would be freed.
  std::weak_ptr<ViewController> weakScreen = weak_from_this();
  clearProgressView_ =
      std::make_shared<RingView>(Rect::make(64.5, tall ? 16 : 6, 191, 175), [weakScreen] {
        auto screen = std::static_pointer_cast<NewMemoryCleaningViewController>(weakScreen.lock());
        if (screen) screen->placePercentSign();
      });
  clearProgressView_->setBackgroundColor(Color::clear());

  // Stays at alpha 0. It supplies the centre for the ring and its overlays and marks the depth
  // below which scaningAnimation_ is inserted.
  progressViewPosition_ = imageView(clearProgressView_->bounds(), "newClearSquare_color.png");
  progressViewPosition_->setAlpha(0);
  clearProgressView_->addSubview(progressViewPosition_);
  const platform::ui::Point centre = progressViewPosition_->center();

  largestProgressView_ = std::make_shared<DACircularProgressView>(centredOn(centre, kRingSide));
  largestProgressView_->setAlpha(0);
  largestProgressView_->setStartAngle(static_cast<float>(std::numbers::pi / 2));
  largestProgressView_->setClockwise(false);
  largestProgressView_->setDisplayWithClockwise(false);
  largestProgressView_->setRoundedCorners(1);
  largestProgressView_->setThicknessRatio(0.2f);
  largestProgressView_->setProgressTintColor(Color::clear());
  largestProgressView_->setTrackTintColor(Color::clear());
  largestProgressView_->setProgressTintImage(
      platform::ui::Image::namedOrMissing("newClearSquare_color.png"));
  largestProgressViewSetProgress(0);

  auto redShadow = imageView(centredOn(centre, kOverlaySide), "newClearSquare_shadowred.png");
  clearProgressView_->addSubview(redShadow);
  // The red shadow has to be a subview already, since the ring is inserted beneath it. The shadows
  // stack red, yellow, green, in the same order as the backgrounds, so greenLayers and
  // yellowLayers can fade each pair together.
  clearProgressView_->insertSubviewBelowSubview(largestProgressView_, redShadow);
  yellowShadowView_ = imageView(centredOn(centre, kOverlaySide), "newClearSquare_shadowyellow.png");
  clearProgressView_->addSubview(yellowShadowView_);
  greenShadowView_ = imageView(centredOn(centre, kOverlaySide), "newClearSquare_shadow.png");
  clearProgressView_->addSubview(greenShadowView_);

  scaningAnimation_ = std::make_shared<scanAnimation>(largestProgressView_->bounds());
  // Made from the ring's bounds, which carry no position, so the centre is copied separately.
  scaningAnimation_->setCenter(largestProgressView_->center());
  scaningAnimation_->setAlpha(0);
  clearProgressView_->insertSubviewBelowSubview(scaningAnimation_, progressViewPosition_);

  const Color shadow = Color::black().withAlpha(0.18);
  usedMemoryTextLabel_ = std::make_shared<TextScrollingLabel>(Rect::make(tall ? 49 : 47, 56, 65, 45));
  usedMemoryTextLabel_->setTextAlignment(platform::ui::TextAlignment::Center);
  usedMemoryTextLabel_->setTextColor(Color::white());
  usedMemoryTextLabel_->setBackgroundColor(Color::clear());
  usedMemoryTextLabel_->setText("0");
  usedMemoryTextLabel_->setFont(Font::fontWithName("Helvetica-Light", 43));
  usedMemoryTextLabel_->setShadowColor(shadow);
  usedMemoryTextLabel_->setShadowOffset({0, 3});
  clearProgressView_->addSubview(usedMemoryTextLabel_);

  const Rect text = usedMemoryTextLabel_->frame();
  // A first position, 5 points inside the figure label's right edge; placePercentSign later shifts
  // it by the width of the digits.
  usedMemoryPercentLabel_ = std::make_shared<Label>(
      Rect::make(text.origin.x + text.size.width - 5, text.origin.y, 40, 45));
  usedMemoryPercentLabel_->setTextAlignment(platform::ui::TextAlignment::Left);
  usedMemoryPercentLabel_->setTextColor(Color::white());
  usedMemoryPercentLabel_->setBackgroundColor(Color::clear());
  usedMemoryPercentLabel_->setFont(Font::fontWithName("ArialMT", 35));
  usedMemoryPercentLabel_->setText("%");
  usedMemoryPercentLabel_->setShadowColor(shadow);
  usedMemoryPercentLabel_->setShadowOffset({0, 3});
  clearProgressView_->addSubview(usedMemoryPercentLabel_);

  usedMemoryTitleLabel_ = std::make_shared<Label>(Rect::make(45.5, text.origin.y + 49, 100, 25));
  usedMemoryTitleLabel_->setTextAlignment(platform::ui::TextAlignment::Center);
  usedMemoryTitleLabel_->setTextColor(Color::white());
  usedMemoryTitleLabel_->setBackgroundColor(Color::clear());
  usedMemoryTitleLabel_->setText(localized("clearUsedMemoryTitleLabel"));
  usedMemoryTitleLabel_->setFont(Font::fontWithName("Helvetica-Light", 16));
  usedMemoryTitleLabel_->setShadowColor(shadow);
  usedMemoryTitleLabel_->setShadowOffset({0, 1});
  clearProgressView_->addSubview(usedMemoryTitleLabel_);

  view()->addSubview(clearProgressView_);
  // Only the origin counts here, as MemoryView sets its own size.
  memoryView_ = std::make_shared<MemoryView>(Rect::make(85, tall ? 175 : 165, 145, 30));
  view()->addSubview(memoryView_);

  clearProgressView_->addSubview(
      imageView(Rect::make(-25, 5, 202.2, 268.39), "clear_cricle_shadow.png"));
  // Added after the ring and the memory figure but before the table and the result panel, so it
  // lies over the former and under the latter.
  auto light = imageView(Rect::make(0, 0, 320, 251), "cell_header_light.png");
  light->setAlpha(0.8);
  view()->addSubview(light);
}

double NewMemoryCleaningViewController::getHeaderHeight() const {
  return isTallScreen() ? 252 : 230;
}

void NewMemoryCleaningViewController::getAppTableView() {
  appTableView_ = MemoryClearTableView::create(
      Rect::make(0, getHeaderHeight(), 320, isTallScreen() ? 206 : 140));
  appTableView_->setBackgroundColor(Color::white());
  appTableView_->setHidden(!showsClearModule());
  view()->addSubview(appTableView_);
  appTableView_->setProgressAppInfoArray(progressAppInfoArray_);
  appTableView_->reloadData();
}

double NewMemoryCleaningViewController::completeViewY() const {
  // On the tall screen the panel sits 8 points closer to the figure above it, so that a banner
  // fits between its suggestion buttons and the round button's ring.
  return isTallScreen() ? 224 : 202;
}

double NewMemoryCleaningViewController::adStripCeiling() const {
  // Adds the row's bottom, measured within the panel, to the panel's top to get a height in the
  // screen's own coordinates.
  return completeViewY() + ShareCompleteView::suggestionRowBottom();
}

// Runs once from viewDidLoad and again from resetCompleteView after each closing. The new panel
// has height 0 and takes up no room until showCompleteViewAlpah gives it one.
void NewMemoryCleaningViewController::getCompleteView() {
  completeView_ = ShareCompleteView::create(Rect::make(0, completeViewY(), 320, 0));
  completeView_->setHidden(!showsClearModule());
  completeView_->setIsMemoryClean(true);
  view()->addSubview(completeView_);
  // A rebuilt panel becomes the topmost subview, so the banner and then the tab panel are raised
  // over it again. During viewDidLoad the tab panel does not exist yet, hence the check.
  if (adView()) view()->bringSubviewToFront(adView());
  if (tabPannel_) view()->bringSubviewToFront(tabPannel_);

  clockView_ = AlarmView::create();
  clockView_->setIsStorageClock(false);
  clockView_->setHidden(!showsClearModule());
  std::weak_ptr<ViewController> weak = weak_from_this();
  clockView_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto screen = std::static_pointer_cast<NewMemoryCleaningViewController>(weak.lock())) {
          screen->pressSettingsBarButton(true);
        }
      },
      platform::ui::kControlEventTouchUpInside);
  // Added after the tab panel was raised, so the alarm button lies above it.
  view()->addSubview(clockView_);
}

void NewMemoryCleaningViewController::placePercentSign() {
  // A layout pass may come while the ring is still being built, before the labels exist.
  if (!usedMemoryTextLabel_ || !usedMemoryPercentLabel_) return;
  const Rect text = usedMemoryTextLabel_->frame();
  const Font& font = usedMemoryTextLabel_->font();
  // The digits are centred, so their right end moves by half the change in width. With digits 24
  // points wide, "9" gives a shift of (48 - 24) / 2 = 12 and the sign moves 12 to the left; "100"
  // gives -12 and moves it to the right.
  const double shift = (platform::ui::sizeWithFont("00", font).width -
                        platform::ui::sizeWithFont(usedMemoryTextLabel_->text(), font).width) /
                       2;
  Rect sign = usedMemoryPercentLabel_->frame();
  sign.origin.x = text.origin.x + text.size.width - 5 - shift;
  usedMemoryPercentLabel_->setFrame(sign);
}

void NewMemoryCleaningViewController::configEulaView() {
  if (IntroductionEulaView::isUserAcceptedEula()) return;
  auto navigation = navigationController();
  if (!navigation) return;
  auto host = navigation->view();
  // This runs on each appearance without the clear module, so a view that is already up must not
  // be covered by a second one.
  for (const auto& subview : host->subviews()) {
    if (std::dynamic_pointer_cast<IntroductionEulaView>(subview)) return;
  }
  host->addSubview(IntroductionEulaView::create(Rect::make(0, 20, 320, 568)));
}

// ---- Appearance ----

void NewMemoryCleaningViewController::viewWillAppear(bool animated) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Turns a method into a callback that the bar can keep without keeping the screen alive.
  auto call = [weak](void (NewMemoryCleaningViewController::*method)()) {
    return [weak, method] {
      if (auto screen = std::static_pointer_cast<NewMemoryCleaningViewController>(weak.lock())) {
        ((*screen).*method)();
      }
    };
  };
  auto settings = [weak] {
    if (auto screen = std::static_pointer_cast<NewMemoryCleaningViewController>(weak.lock())) {
      screen->pressSettingsBarButton(false);
    }
  };
  if (showsClearModule()) {
    NavigationBarConfig::configNavigationBar(
        *this, call(&NewMemoryCleaningViewController::pressDeviceInfoBarButton), settings,
        localized("newMemoeyCleaning_Titile"));
  } else {
    NavigationBarConfig::configNavigationBar(*this, nullptr, settings,
                                             localized("newMemoryCleaning_Title_eula"));
    configEulaView();
  }
  actionButton_->resume();
  if (auto recorder = stat()) recorder->trackPageview("/MemoryCleanPage");
  findNavLightImage();
  if (clockView_) {
    // The alarm button belongs to the result, so it is put away unless the action button says that
    // the result is showing.
    if (actionButton_->isCompletePageShow()) {
      clockView_->showOrHideAlarmViewAnimation();
    } else {
      clockView_->hideAlarmView();
    }
  }
}

void NewMemoryCleaningViewController::viewDidAppear(bool animated) {
  BaseADViewController::viewDidAppear(animated);
  // Must be set before firstShow, which returns while the view counts as hidden. On later
  // appearances firstShow does nothing unless a restart has asked for a scan.
  isViewShow_ = true;
  firstShow();
  IFAccelerometer::shareAccelerometer().addOberser(
      std::static_pointer_cast<IFAccelerometerDelegate>(self()));
}

void NewMemoryCleaningViewController::viewDidDisappear(bool animated) {
  isViewShow_ = false;
  // Undoes the registration made in viewDidAppear, so tilt is followed only while the screen
  // shows.
  IFAccelerometer::shareAccelerometer().removeObserver();
}

void NewMemoryCleaningViewController::adViewWillShow(kADView& adView) {
  BaseADViewController::adViewWillShow(adView);
  // Keeps the tab panel and its round button above the banner.
  view()->bringSubviewToFront(tabPannel_);
}

void NewMemoryCleaningViewController::findNavLightImage() {
  navLightImage_ = clean_screen::findNavLight(*this);
}

// ---- Navigation bar buttons ----

void NewMemoryCleaningViewController::pressDeviceInfoBarButton() {
  clean_screen::pushDeviceScreen(*this, deviceFactory());
}

void NewMemoryCleaningViewController::pressSettingsBarButton(bool fromAlarm) {
  // The flag changes only the name that is recorded; both ways open the same settings screen.
  const char* name = fromAlarm ? "JumpToMemoryCleanAlerm" : "SettingBarButton";
  if (auto recorder = stat()) recorder->trackFuncUsing(name, "ClickButton");
  clean_screen::pushSettingsScreen(*this, settingsFactory());
}

// ---- The scan ----

void NewMemoryCleaningViewController::firstShow() {
  // Both flags must hold, and the first is used up here. If a restart comes while the view is off
  // screen, isFirstShow_ stays set and the next viewDidAppear begins the scan.
  if (!isFirstShow_ || !isViewShow_) return;
  isFirstShow_ = false;
  // The tab panel and the bar's buttons stay locked from here until finishedScan offers the clear
  // or the result panel has opened.
  enableView(false);
  resetColor();
  after(&startScanToken_, kFirstShowDelay,
        [](NewMemoryCleaningViewController& s) { s.startScanCanFree(); });
}

void NewMemoryCleaningViewController::startScanCanFree() {
  uiToScaningStatus();
  actionButton_->showMemScanning();
  enableView(false);
  // These flags must be cleared before the engine is asked, because an answer may arrive within
  // the call and would otherwise be wiped out.
  isDelegateCalled_ = false;
  canOptimal_ = false;
  scanFiguresTaken_ = false;
  MemBooster& booster = MemBooster::sharedInstance();
  // Read before the boost thread starts, like the used and free figures below.
  physicalMemory_ = booster.getHardwareMem();
  if (booster.isBoosting()) {
    // The engine drops a scan while it boosts (the quick boost) and would never answer this one.
    boostIsBusy();
  } else {
    booster.setDelegate(std::static_pointer_cast<MemBoosterDelegate>(self()));
    // A scan that needs no boost answers inside this call.
    booster.scanAndBoostSecretly();
  }
  // Already true if the answer came at once, either "not needed" or "busy". No figures are taken
  // then, and scanCanFree reads them itself because scanFiguresTaken_ is still false.
  if (!canOptimal_) {
    // The engine's own reading at the scan. Read on the next turn, as the phone did, the figures
    // would already count what the boost thread has claimed meanwhile as used.
    usedMemoryBefore_ = booster.usedMemBytesBefore();
    freeMemoryBefore_ = booster.freeMemBytesBefore();
    scanFiguresTaken_ = true;
  }
  after(&scanStepToken_, 0, [](NewMemoryCleaningViewController& s) { s.scanCanFree(); });
}

void NewMemoryCleaningViewController::scanCanFree() {
  isBoostingInProgress_ = true;
  MemBooster& booster = MemBooster::sharedInstance();
  if (!scanFiguresTaken_) booster.getUsedMem(usedMemoryBefore_, freeMemoryBefore_);
  const uint64_t physical = physicalMemory_;
  // Used memory as a share of the physical size: 3 GiB of 4 GiB gives 0.75. This share sets the
  // ring, the figure and the colour, and it is the "before" value of the speed-up.
  scanPercentage_ =
      physical == 0 ? 0.0f
                    : static_cast<float>(static_cast<double>(usedMemoryBefore_) /
                                         static_cast<double>(physical));
  // Without a physical size there is no share to judge, and nothing to offer.
  if (physical == 0) {
    canOptimal_ = true;
    isDelegateCalled_ = true;
  }
  auto& center = platform::NotificationCenter::defaultCenter();
  // A share of exactly four fifths counts as above: the float nearest 0.8 is slightly larger than
  // the double 0.8 it is compared with. The badge drops fractions, so 0.875 is posted as "87".
  if (static_cast<double>(scanPercentage_) > 0.8) {
    const std::string percentage =
        fmt::format("{}", static_cast<int>(scanPercentage_ * 100));
    // The notice needs nothing from the screen, but going through after means that it is dropped
    // if the screen goes before the delay ends.
    after(&badgeToken_, kBadgeDelay, [percentage](NewMemoryCleaningViewController&) {
      platform::NotificationCenter::defaultCenter().post(
          kShowBadge, nullptr, platform::Value::Dictionary{{"percentage", percentage}});
    });
  } else {
    center.post(kHideBadge, nullptr);
  }
  if (auto recorder = stat()) recorder->trackFuncUsing("1", "ScanMemoryClean");
  const float rate = scanPercentage_;
  after(&scanStepToken_, 0,
        [rate](NewMemoryCleaningViewController& s) { s.doAnimationOnFindScanCanFree(rate); });
}

void NewMemoryCleaningViewController::doAnimationOnFindScanCanFree(float rate) {
  // The animation and the step that follows it are given the same interval, so the scan counts as
  // complete when the figures arrive at their values.
  scanCanFreeAnimationWithTimeInterval(scanTimeInterval_, rate);
  after(&findScanToken_, scanTimeInterval_,
        [](NewMemoryCleaningViewController& s) { s.onFindScanCanFree(); });
}

void NewMemoryCleaningViewController::scanCanFreeAnimationWithTimeInterval(double seconds,
                                                                           float rate) {
  if (auto recorder = stat()) {
    recorder->addRecordWithName("ScanMemoryPercent",
                                {{"ScanMemoryPercent", fmt::format("{}", rate)}});
  }
  // The time is divided by the share the ring has to travel: a 3-second scan to 0.75 is set as 4
  // seconds, which largestProgressViewSetProgress then lengthens.
  largestProgressView_->setAnimationDuration(static_cast<float>(seconds / rate));
  // Puts the ring back to its start without animation. That matters, as an animated call lengthens
  // the stored duration and the next line would then lengthen it a second time.
  largestProgressViewSetProgress(0, false);
  largestProgressViewSetProgress(rate, true);
  usedMemoryTextLabel_->setAnimationDuration(seconds);
  memoryView_->labelMemory()->setAnimationDuration(seconds);
  appTableView_->scrollToBottomWithTimeInterval(seconds);
  usedMemoryTextLabel_->setNumber(static_cast<int>(truncatedInteger(rate * 100.0)), true);
  // The free figure and the colours follow on the next turn, after their durations have been set
  // above.
  after(&scanStepToken_, 0, [](NewMemoryCleaningViewController& s) {
    s.updateFreeMemoryLabelAndFreeAccelerateLabelWithReport();
  });
}

void NewMemoryCleaningViewController::updateFreeMemoryLabelAndFreeAccelerateLabelWithReport() {
  const int64_t freeMB = static_cast<int64_t>(freeMemoryBefore_ / kMiB);
  const Font font = memoryView_->labelMemory()->font();
  // The status tells which figure to count to. While scanning it is the free memory read at the
  // scan; while clearing the released amount is added, so 800 MB free and 300 released count up to
  // 1100. In any other state a late call changes nothing.
  if (uiStatus_ == kStatusScanning) {
    // Passing the scan's own share marks this as the way up for changColorWithRate, which compares
    // the two.
    if (showsClearModule()) changColorWithRate(scanPercentage_);
    memoryView_->setNumber(clampToInt32(freeMB), true, font);
  } else if (uiStatus_ == kStatusClearing) {
    if (showsClearModule()) changColorWithRate(clearingAfterPercentage_);
    memoryView_->setNumber(clampToInt32(canReleaseMB_ + freeMB), true, font);
  }
}

void NewMemoryCleaningViewController::onFindScanCanFree() { uiToScanCompleteStatus(); }

void NewMemoryCleaningViewController::boostComplete() {
  // The engine's answer and the scan animation end in either order. If the animation still runs,
  // the status is not yet "scan complete" and this does nothing; uiToScanCompleteStatus then finds
  // isDelegateCalled_ set and goes on. If the animation ended first, this call does.
  if (uiStatus_ == kStatusScanComplete) finishedScan();
}

void NewMemoryCleaningViewController::finishedScan() {
  isBoostingInProgress_ = false;
  // With nothing to release the panel opens straight away and startClear is skipped. Otherwise the
  // screen waits for the user to press the button.
  if (canOptimal_) {
    showNoNeedToClearView();
    return;
  }
  intoScaningAnimation();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The button keeps this action, so it holds the screen weakly.
  actionButton_->showMemReadyToCleanWithAction(
      [weak](platform::ui::Control&) {
        if (auto screen = std::static_pointer_cast<NewMemoryCleaningViewController>(weak.lock())) {
          screen->startClear();
        }
      },
      this);
  enableView(true);
  tellStep("ready");
}

// ---- Engine callbacks ----

void NewMemoryCleaningViewController::boostCompletedWithReleaseMem(uint64_t releasedBytes,
                                                                   double seconds) {
  onMain([releasedBytes, seconds](NewMemoryCleaningViewController& s) {
    // Shifting by 20 bits gives whole MiB: 5767168 bytes, or 5.5 MiB, become 5. startClear reports
    // this number next to the difference computed in applyAfterFigures.
    s.realReleaseMB_ = static_cast<int64_t>(releasedBytes >> 20);
    if (s.realReleaseMB_ != 0) {
      if (auto recorder = stat()) {
        recorder->addRecordWithName("MemoryScanResult",
                                    {{"ScanMemoryResult", fmt::format("{}", s.realReleaseMB_)}});
      }
    }
    s.cleanInterval_ = seconds;
  });
}

void NewMemoryCleaningViewController::boostCompletedWithUsedMem(uint64_t usedBytes,
                                                                uint64_t freeBytes) {
  onMain([usedBytes, freeBytes](NewMemoryCleaningViewController& s) {
    // The figures come first, because boostComplete may go straight into finishedScan, which reads
    // canOptimal_.
    s.applyAfterFigures(usedBytes, freeBytes);
    s.boostComplete();
  });
}

void NewMemoryCleaningViewController::applyAfterFigures(uint64_t usedBytes, uint64_t freeBytes) {
  const double total = static_cast<double>(usedBytes) + static_cast<double>(freeBytes);
  // The sum is formed in doubles, so two large byte counts cannot wrap. With both at zero the
  // share is 0 and there is no division.
  clearingAfterPercentage_ =
      total > 0 ? static_cast<float>(static_cast<double>(usedBytes) / total) : 0.0f;
  // Signed, so that use which grew during the boost comes out negative instead of wrapping to a
  // huge number. The cap on usedBytes keeps its cast in range.
  const int64_t releasedBytes = static_cast<int64_t>(usedMemoryBefore_) -
                                static_cast<int64_t>(std::min<uint64_t>(
                                    usedBytes, std::numeric_limits<int64_t>::max()));
  // Whole MiB, cut towards zero. From 3000 MiB to 2700 gives 300 and a clear is offered; a release
  // of half a MiB gives 0 and leads to the no-need panel, as does a growth in use.
  canReleaseMB_ = releasedBytes / static_cast<int64_t>(kMiB);
  canOptimal_ = !(canReleaseMB_ >= 1 && usedMemoryBefore_ > usedBytes);
  isDelegateCalled_ = true;
}

void NewMemoryCleaningViewController::boostIsNotNeeded() {
  auto answer = [](NewMemoryCleaningViewController& s) {
    s.canOptimal_ = true;
    s.isDelegateCalled_ = true;
    // Passed through onMain as its own step, after both flags are set, since boostComplete relies
    // on them.
    s.onMain([](NewMemoryCleaningViewController& screen) { screen.boostComplete(); });
    platform::NotificationCenter::defaultCenter().post(kHideBadge, nullptr);
  };
  // On the main thread the flags are set before this returns, so startScanCanFree sees canOptimal_
  // right after its call to the engine. From another thread the whole answer is handed to the main
  // thread, which owns these members.
  if (platform::isMainThread()) {
    answer(*this);
  } else {
    onMain(answer);
  }
}

void NewMemoryCleaningViewController::boostIsBusy() {
  // Ends the scan as boostIsNotNeeded does but posts no notice about the badge, since a busy
  // engine says nothing about the memory.
  auto answer = [](NewMemoryCleaningViewController& s) {
    s.canOptimal_ = true;
    s.isDelegateCalled_ = true;
    s.onMain([](NewMemoryCleaningViewController& screen) { screen.boostComplete(); });
  };
  if (platform::isMainThread()) {
    answer(*this);
  } else {
    onMain(answer);
  }
}

// ---- States ----

void NewMemoryCleaningViewController::setUiStatus(int status) {
  uiStatus_ = status;
  // Indexed by the status, so the kStatus constants must run from 0 to 4 in this order, and a new
  // state needs a name here.
  static constexpr const char* kNames[] = {"idle", "scanning", "scan complete", "clearing",
                                           "clear complete"};
  tellStep(kNames[status]);
}

void NewMemoryCleaningViewController::uiToScaningStatus() {
  setUiStatus(kStatusScanning);
  intoScaningAnimation();
}

void NewMemoryCleaningViewController::uiToScanCompleteStatus() {
  setUiStatus(kStatusScanComplete);
  // The other half of the meeting described in boostComplete: the status is set first, so an
  // answer that is still to come will find the scan complete.
  if (isDelegateCalled_) finishedScan();
}

void NewMemoryCleaningViewController::uiToClearingStatus() {
  setUiStatus(kStatusClearing);
  intoScaningAnimation();
  // The list takes no input while its rows are ticked off; uiToClearCompleteStatus turns it on
  // again.
  appTableView_->setMyTableViewEnabled(false);
}

void NewMemoryCleaningViewController::uiToClearCompleteStatus() {
  setUiStatus(kStatusClearComplete);
  intoScaningAnimation();
  appTableView_->setMyTableViewEnabled(true);
}

void NewMemoryCleaningViewController::intoScaningAnimation() {
  // Despite the name, this hides and stops scaningAnimation_ and shows the ring in its place. It
  // runs on entry to several states, and repeating it changes nothing.
  scaningAnimation_->setAlpha(0);
  largestProgressView_->setAlpha(1);
  scaningAnimation_->stopAnimation();
}

void NewMemoryCleaningViewController::enableView(bool enabled) {
  // Locks or frees the tab panel and the bar's buttons together. The round action button is not
  // part of this and is switched separately.
  tabPannel_->setStorageEnabled(enabled);
  NavigationBarConfig::setButtonEnabled(*this, enabled);
}

// ---- The clear ----

void NewMemoryCleaningViewController::startClear() {
  // Comes first so that a second press cannot start another clear while this one runs.
  actionButton_->setEnabled(false);
  ForceSharePresenter::sharedInstance().judgeMemoryBoostFirstInstalled();
  if (auto recorder = stat()) recorder->trackFuncUsing("BeginMemoryClean", "ClickButton");
  SoundPlayHelper::playClickSound();

  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool("Tidora_MemoryClean", true);
  defaults.setDate("lastmemoryDate", platform::Clock::now());
  defaults.synchronize();

  enableView(false);
  actionButton_->showMemCleaning();
  // Nothing below waits for this call. The animation, the report and the result use the figures
  // that the scan has already brought in.
  MemBooster::sharedInstance().boostPublicly();
  // The status has to be "clearing" before the free figure is updated on the next turn, as that
  // step chooses its target by it.
  uiToClearingStatus();

  // The two shares are of different totals (physical memory at the scan, used plus free after
  // the boost), so their difference may be zero or negative: the ring then goes there at once.
  const double duration =
      clearTimeInterval_ / (static_cast<double>(scanPercentage_) - clearingAfterPercentage_);
  memoryView_->labelMemory()->setAnimationDuration(clearTimeInterval_);
  // As in the scan, the time is divided by the distance: 3 seconds from 0.75 to 0.5 give 3 / 0.25
  // = 12. Equal shares divide by zero and give infinity, which fails the test, and so does the
  // negative result of a share that rose.
  if (std::isfinite(duration) && duration > 0) {
    largestProgressView_->setAnimationDuration(static_cast<float>(duration));
    largestProgressViewSetProgress(clearingAfterPercentage_, true);
  } else {
    largestProgressViewSetProgress(clearingAfterPercentage_, false);
  }
  usedMemoryTextLabel_->setAnimationDuration(clearTimeInterval_);
  usedMemoryTextLabel_->setNumber(
      static_cast<int>(truncatedInteger(clearingAfterPercentage_ * 100.0)), true);

  // The result opens by this timer, when the figures have finished counting, and not on a word
  // from the engine.
  after(&clearCompleteToken_, clearTimeInterval_,
        [](NewMemoryCleaningViewController& s) { s.showClearCompleteView(); });
  after(&scanStepToken_, 0, [](NewMemoryCleaningViewController& s) {
    s.updateFreeMemoryLabelAndFreeAccelerateLabelWithReport();
  });
  appTableView_->tickAndScrollTableViewWithTimeInterval(clearTimeInterval_);

  // An empty reporter skips both the stored speed-up and the report; the result panel is filled in
  // either case.
  if (reporter_) {
    // The speed-up the result shows, kept for a later share of this result.
    AsyncReportResultHelper::keepMemoryBoostSpeedUp(
        speedUp(scanPercentage_, clearingAfterPercentage_));
    reporter_(clampToInt32(canReleaseMB_), clampToInt32(realReleaseMB_), cleanInterval_);
  }
  // The panel is filled now, while it is still closed, and showClearCompleteView later only
  // reveals it.
  completeView_->configViewWithArrayData(dataArrayWithCanReleaseMB(canReleaseMB_));
  StorageHelper::tracUsageDate("BoostNow");
  platform::NotificationCenter::defaultCenter().post(kHideBadge, nullptr);
}

float NewMemoryCleaningViewController::speedUp(float before, float after) {
  // The gain relative to what is still in use: from 0.75 to 0.5 is 0.25 / 0.5 = 0.5, or 50 per
  // cent. A zero "after" gives infinity or not-a-number and a rise gives a negative value; each of
  // these reads as 0.
  const float s = (before - after) / after;
  if (!std::isfinite(s) || s < 0) return 0;
  return s;
}

std::pair<std::string, std::string> NewMemoryCleaningViewController::totalText(double totalMB) {
  if (!std::isfinite(totalMB)) totalMB = 0;
  std::string unit = "MB";
  float t = static_cast<float>(totalMB);
  // The unit is chosen on the double, in steps of 1024: 512 stays "512" MB, 1536 becomes "1.5" GB
  // and 2097152 becomes "2.0" TB.
  if (totalMB >= 1048576) {
    unit = "TB";
    t = static_cast<float>(totalMB / 1024 / 1024);
  } else if (totalMB >= 1024) {
    unit = "GB";
    t = static_cast<float>(totalMB / 1024);
  }
  // A finite double may still be too large for a float and turn infinite, so it is capped at the
  // largest float.
  if (!std::isfinite(t)) t = std::numeric_limits<float>::max();
  // Whole units past 100; a float this large may hold more than any integer type, so it is
  // printed without a cast.
  if (t >= 100) return {fmt::format("{:.0f}", std::trunc(static_cast<double>(t))), unit};
  // The one decimal is rounded, unlike the whole units above, which are cut: 99.96 prints as
  // "100.0", while 150.7 prints as "150".
  return {fmt::sprintf("%.1f", static_cast<double>(t)), unit};
}

platform::Value::Array NewMemoryCleaningViewController::dataArrayWithCanReleaseMB(
    int64_t canReleaseMB) const {
  auto entry = [](const char* title, std::string number, std::string unit) {
    return platform::Value(platform::Value::Dictionary{{"key_title", localized(title)},
                                                        {"key_number", std::move(number)},
                                                        {"key_unit", std::move(unit)}});
  };
  // One entry for each line of the result: the released amount, the speed-up, the share of users
  // beaten and the running total, in that order.
  platform::Value::Array data;
  data.push_back(entry("boost_finished_releaseMb", fmt::format("{}", canReleaseMB), "MB"));

  const float s = speedUp(scanPercentage_, clearingAfterPercentage_);
  // In Chinese a gain above 1 is written as a multiple, so 1.5 becomes "1.5" with the unit "倍". In
  // other languages the same gain reads "150" with "%", and a gain of 0.5 reads "50" everywhere.
  if (s > 1 && LanguageCheck::isChinese()) {
    data.push_back(
        entry("boost_finished_phone", fmt::sprintf("%.1f", static_cast<double>(s)), "倍"));
  } else {
    data.push_back(entry("boost_finished_phone",
                         fmt::format("{}", truncatedInteger(static_cast<double>(s) * 100)), "%"));
  }

  const float beaten = BeatUsers::beatUsersWithReleaseMB(clampToInt32(canReleaseMB));
  data.push_back(entry("boost_finished_beatuser",
                       fmt::format("{}", truncatedInteger(static_cast<double>(beaten) * 100)),
                       "%"));

  // Only a number counts: a total of another type reads as none.
  const platform::Value stored =
      platform::UserDefaults::standard().object(AsyncReportResultHelper::kTotalMemoryMBKey);
  const double total =
      stored.isInteger() || stored.isReal() ? static_cast<float>(stored.asReal().value_or(0)) : 0;
  auto [number, unit] = totalText(total);
  data.push_back(entry("boost_finished_total_memory", std::move(number), std::move(unit)));
  return data;
}

// ---- The result panel ----

void NewMemoryCleaningViewController::showNoNeedToClearView() {
  tellStep("no need");
  // The panel's content is chosen before it slides open, so the user does not see it change.
  completeView_->showNoNeedClearView();
  showCompleteViewAlpah(1, kPanelDelay);
}

void NewMemoryCleaningViewController::showClearCompleteView() {
  tellStep("result");
  // The values were put in by startClear; this only selects the content view.
  completeView_->showContentView();
  showCompleteViewAlpah(1, kPanelDelay);
}

void NewMemoryCleaningViewController::showCompleteViewAlpah(double alpha, double delay) {
  // The value is not used as an opacity: 1 opens the panel, and any other value closes it by
  // animating its height to 0.
  if (alpha == 1) {
    completeView_->showButton();
    if (showsClearModule()) {
      ForceSharePresenter& presenter = ForceSharePresenter::sharedInstance();
      presenter.judgeMemoryBoostTotal();
      // Read once and kept, since the presenter's type is reset below while the capture still
      // depends on it.
      const int type = presenter.getMemoryBoostForceShareType();
      if (auto navigation = navigationController()) {
        presenter.showForceShareView(*navigation, type);
      }
      if (type != 0) {
        // Delayed so that the card shown just above is on screen by the time getforceImage takes
        // its picture.
        after(&otherToken_, kMilestoneCaptureDelay,
              [](NewMemoryCleaningViewController& s) { s.getforceImage(); });
      }
      presenter.resetMemoryBoostForceShareType();
    }
  }
  // While the height grows or shrinks, the content would otherwise stick out below the panel's
  // edge. Clipping is lifted once the panel is open.
  completeView_->setClipsToBounds(true);
  double height = 0;
  // 234 points on the tall screen and 168 on the other.
  if (alpha == 1) height = (isTallScreen() ? 206 : 140) + 28;
  // The animation holds this very panel, so it stays valid even if resetCompleteView replaces
  // completeView_ in the meantime.
  auto panel = completeView_;
  std::weak_ptr<ViewController> weak = weak_from_this();
  ViewAnimation::animateWithDuration(
      kPanelSlideSeconds, delay, platform::ui::AnimationOptions{},
      [panel, height] {
        const Rect frame = panel->frame();
        panel->setFrame(Rect::make(0, frame.origin.y, 320, height));
      },
      [weak, alpha](bool) {
        auto screen = std::static_pointer_cast<NewMemoryCleaningViewController>(weak.lock());
        if (!screen) return;
        if (alpha != 1) {
          // The rebuild waits for the next turn, so the panel is not taken down inside the
          // completion of its own animation.
          screen->after(&screen->otherToken_, 0,
                        [](NewMemoryCleaningViewController& s) { s.resetCompleteView(); });
          return;
        }
        // The appearance took the alarm button out of the view; the first result after it
        // puts the button back so that it can slide in.
        if (!screen->clockView_->superview()) screen->view()->addSubview(screen->clockView_);
        screen->clockView_->showOrHideAlarmViewAnimation();
        std::weak_ptr<ViewController> again = weak;
        screen->actionButton_->showMemCompletedWithAction(
            [again](platform::ui::Control&) {
              if (auto s = std::static_pointer_cast<NewMemoryCleaningViewController>(again.lock())) {
                s->cleanComplete();
              }
            },
            screen.get());
        // Reached after a clear and after "no need" alike, so both end in the same state with the
        // list and the buttons enabled again.
        screen->uiToClearCompleteStatus();
        screen->enableView(true);
        screen->completeView_->setClipsToBounds(false);
        // Taken last, when the panel has its full height and is no longer clipped, so the picture
        // shows the finished result. shareMemory uses it later.
        screen->getShareImage();
        screen->tellStep("panel open");
      });
}

void NewMemoryCleaningViewController::resetCompleteView() {
  // A closed panel is discarded, not emptied. The panel and the alarm button are both removed and
  // made anew, so nothing of the last result carries over to the next one.
  if (completeView_) completeView_->removeFromSuperview();
  completeView_.reset();
  if (clockView_) clockView_->removeFromSuperview();
  clockView_.reset();
  getCompleteView();
  tellStep("panel closed");
}

void NewMemoryCleaningViewController::cleanComplete() {
  if (clockView_) clockView_->hideAlarmView();
  actionButton_->setEnabled(false);
  if (auto recorder = stat()) recorder->trackPageview("/MemoryCleanFinishPage");
  // This only resets the list and closes the panel. It starts no scan: the button is given
  // beginScan as its action below, and the scan waits for the next press.
  restartScanCanFree();
  std::weak_ptr<ViewController> weak = weak_from_this();
  actionButton_->showMemScanWithAction(
      [weak](platform::ui::Control&) {
        if (auto screen = std::static_pointer_cast<NewMemoryCleaningViewController>(weak.lock())) {
          screen->beginScan();
        }
      },
      this);
  enableView(true);
}

void NewMemoryCleaningViewController::beginScan() {
  if (clockView_) clockView_->hideAlarmView();
  actionButton_->setEnabled(false);
  SoundPlayHelper::playClickSound();
  restartCleaning();
}

void NewMemoryCleaningViewController::restartCleaning() {
  // Both figures go back to 0 without counting, so the next scan climbs from the start.
  memoryView_->setNumber(0, false, memoryView_->labelMemory()->font());
  usedMemoryTextLabel_->setText("0");
  // firstShow returns at once without this flag. After cleanComplete the panel is closed already;
  // closing it again just leads to another rebuild.
  isFirstShow_ = true;
  restartScanCanFree();
  firstShow();
}

void NewMemoryCleaningViewController::restartScanCanFree() {
  appTableView_->resetTableView();
  showCompleteViewAlpah(0, 0);
}

void NewMemoryCleaningViewController::forceFirstShow() {
  // A forced restart is taken only between the end of a scan and the start of a clear or the
  // opening of the panel. During a scan or a clear it is ignored.
  if (uiStatus_ != kStatusScanComplete) return;
  isFirstShow_ = true;
  // Counts and pending steps are stopped before the figures are set to 0, so that neither can
  // write over the fresh start.
  cancelAnimationing();
  cancelPerformSelector();
  restartCleaning();
}

void NewMemoryCleaningViewController::cancelAnimationing() {
  usedMemoryTextLabel_->cancelAnimationing();
  memoryView_->cancelAnimationing();
}

void NewMemoryCleaningViewController::cancelPerformSelector() {
  // Covers the start of a scan, the end of a clear and the end of the scan animation. Requests
  // under scanStepToken_, badgeToken_ and otherToken_ stay in place.
  platform::cancelPerformRequests(&startScanToken_);
  platform::cancelPerformRequests(&clearCompleteToken_);
  platform::cancelPerformRequests(&findScanToken_);
}

// ---- Colours ----

bool NewMemoryCleaningViewController::barHasStrips(size_t more) const {
  auto bar = NavigationBarConfig::barOf(*this);
  // False without a bar as well. With 6, the bar needs at least seven subviews for the colour
  // layers to be touched.
  return bar && bar->subviews().size() > more;
}

std::vector<std::shared_ptr<View>> NewMemoryCleaningViewController::greenLayers() const {
  // Gathered anew for each change, because the strip belongs to the bar and not to this screen.
  std::vector<std::shared_ptr<View>> layers{greenView_, greenShadowView_};
  auto bar = NavigationBarConfig::barOf(*this);
  if (bar) {
    if (auto strip = bar->viewWithTag(NavigationBarConfig::kTopStripTag)) layers.push_back(strip);
  }
  return layers;
}

std::vector<std::shared_ptr<View>> NewMemoryCleaningViewController::yellowLayers() const {
  std::vector<std::shared_ptr<View>> layers{yellowView_, yellowShadowView_};
  auto bar = NavigationBarConfig::barOf(*this);
  if (!bar) return layers;
  // The helper takes a non-const screen; nothing here changes it.
  auto& self = const_cast<NewMemoryCleaningViewController&>(*this);
  const long green = NavigationBarConfig::getGreenTagWithViewController(self);
  // The strip sits one place before the returned index. The check keeps green - 1 within the list:
  // 1 gives the first subview and the full count gives the last.
  if (green >= 1 && static_cast<size_t>(green) <= bar->subviews().size()) {
    layers.push_back(bar->subviews()[green - 1]);
  }
  return layers;
}

void NewMemoryCleaningViewController::resetColor() {
  if (!barHasStrips(6)) return;
  // With both upper layers opaque the screen is green again, and the next scan can fade down from
  // there.
  setAlpha(greenLayers(), 1);
  setAlpha(yellowLayers(), 1);
}

void NewMemoryCleaningViewController::changColorWithRate(float rate) {
  if (!isHighDevice()) return;
  // The share at the scan picks the colour for both directions, so a clear undoes what its scan
  // did. Comparing it with the rate passed in tells the direction. A scan at 0.75 turns red, one
  // at 0.6 turns yellow, and one at 0.4 stays green.
  const float p = scanPercentage_;
  // The float nearest 0.7 is slightly below the double 0.7, so a share of exactly seven tenths
  // turns yellow and not red.
  if (static_cast<double>(p) > 0.7) {
    turnRed(p == rate);
  } else if (p > 0.5f) {
    turnYellow(p == rate);
  }
}

void NewMemoryCleaningViewController::turnYellow(bool scanning) {
  if (!barHasStrips(6)) return;
  const double seconds = scanning ? scanTimeInterval_ : clearTimeInterval_;
  auto layers = greenLayers();
  // Only the green layers move: fading them out uncovers the yellow beneath during a scan, and
  // fading them in covers it again during a clear.
  ViewAnimation::animateWithDuration(seconds,
                                     [layers, scanning] { setAlpha(layers, scanning ? 0 : 1); });
  actionButton_->turnYellow(scanning);
  tabPannel_->turnYellow(scanning, seconds);
}

void NewMemoryCleaningViewController::turnRed(bool scanning) {
  actionButton_->turnRed(scanning);
  if (scanning) {
    tabPannel_->turnRed(true, scanTimeInterval_);
    turnRedLayers();
  } else {
    tabPannel_->turnRed(false, clearTimeInterval_);
    turnGreen();
  }
}

void NewMemoryCleaningViewController::turnRedLayers() {
  if (!barHasStrips(6)) return;
  // Two fades of half the time each fill the whole scan. Green goes first and uncovers yellow,
  // then yellow goes and uncovers red, so the colour passes through yellow on its way.
  const double half = scanTimeInterval_ / 2;
  auto green = greenLayers();
  auto yellow = yellowLayers();
  ViewAnimation::animateWithDuration(
      half, [green] { setAlpha(green, 0); },
      [yellow, half](bool) {
        ViewAnimation::animateWithDuration(half, [yellow] { setAlpha(yellow, 0); });
      });
}

void NewMemoryCleaningViewController::turnGreen() {
  if (!barHasStrips(6)) return;
  // The reverse of turnRedLayers, in the reverse order: yellow has to return first to cover the
  // red, and green then covers the yellow.
  const double half = clearTimeInterval_ / 2;
  auto green = greenLayers();
  auto yellow = yellowLayers();
  ViewAnimation::animateWithDuration(
      half, [yellow] { setAlpha(yellow, 1); },
      [green, half](bool) {
        ViewAnimation::animateWithDuration(half, [green] { setAlpha(green, 1); });
      });
}

// ---- The ring ----

void NewMemoryCleaningViewController::largestProgressViewSetProgress(float progress,
                                                                     bool animated) {
  // An animated call lengthens the stored duration by 19 per cent, so 4 seconds become 4.76. The
  // longer value stays in the ring, so the duration must be set afresh before each animated call.
  if (animated && largestProgressView_->animationDuration() != 0) {
    const float duration = largestProgressView_->animationDuration();
    largestProgressView_->setAnimationDuration(duration * 0.19f + duration);
  }
  // Maps 0 to 1 onto 0.08 to 0.89 of the circle, so an empty ring still shows a short arc and a
  // full one does not close: 0.5 is drawn at 0.485.
  largestProgressView_->setProgress(progress * 0.81f + 0.08f, animated);
}

// ---- Sharing and the guide ----

std::string NewMemoryCleaningViewController::getShareTextString() const {
  const std::string format = localized("newMemoryCleaning_shareContent");
  std::vector<std::string> args{fmt::format("{}", canReleaseMB_)};
  if (LanguageCheck::isChinese()) {
    // The speed-up text of the shares as the result shows them: a boost that left no used
    // memory, or more than the scan saw, reads as no speed-up rather than an endless one.
    const float s = speedUp(scanPercentage_, clearingAfterPercentage_);
    // Passing 1 + s and 1 turns the speed-up back into a pair of shares with the same gain: for s
    // = 0.5 it is 1.5 before and 1 after.
    args.push_back(BeatUsers::getAccelerateStringWithPercentageBefore(1 + s, 1));
  }
  // Outside Chinese there is just the one argument, and any further placeholder in the format
  // would come out empty.
  return fillPlaceholders(format, args);
}

void NewMemoryCleaningViewController::shareMemory() {
  // The picture taken when the panel opened is preferred, as it shows the result itself; a new one
  // is made only if there is none. The text is built from the members as they are when it is asked
  // for.
  clean_screen::showResultShare(
      self(), [this] { return getShareTextString(); },
      [this] { return shareImage_ ? shareImage_ : getShareImage(); }, "MemoryCleanShare",
      &otherToken_, kShareTouchPause);
}

void NewMemoryCleaningViewController::shareForceShareResult(
    const platform::Notification& notification) {
  // The body borrows the notification and the screen by reference, so it has to run before this
  // method returns.
  clean_screen::withTouchesPaused(&otherToken_, kMilestoneTouchPause, [&] {
    auto image = forceShareImage_ ? forceShareImage_ : getforceImage();
    ForceSharePresenter::sharedInstance().presentOperationView(notification, image, *this);
  });
}

void NewMemoryCleaningViewController::jumpToBoostNowGuide() {
  clean_screen::showBoostNowGuide(*this, &otherToken_, kGuideTouchPause);
}

std::shared_ptr<platform::ui::Image> NewMemoryCleaningViewController::imageFrameView(View& view) {
  return clean_screen::snapshot(view);
}

std::shared_ptr<platform::ui::Image> NewMemoryCleaningViewController::getShareImage() {
  // Replaces the stored picture on each call, so a new result does not go out with the picture of
  // an older one.
  shareImage_ = imageFrameView(*view());
  return shareImage_;
}

std::shared_ptr<platform::ui::Image> NewMemoryCleaningViewController::getforceImage() {
  // The snapshot is written into the member that is passed in, so shareForceShareResult can use it
  // again later without the card being on screen.
  clean_screen::snapshotTagged(*this, kMilestoneCardTag, forceShareImage_);
  return forceShareImage_;
}

// ---- Tilt ----

void NewMemoryCleaningViewController::accelerateWithAngle(float radians) {
  // Tilts the image that findNavLightImage looked up at the last appearance.
  clean_screen::tiltNavLight(navLightImage_, radians, kTiltSeconds);
}

}  // namespace tidora
