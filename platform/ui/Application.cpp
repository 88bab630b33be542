/*
 * Keeps the state of one application and moves it between inactive, active and background, telling
 * the delegate first and the notification centre second. A launch ends inactive; from there
 * becomeActive and enterBackground lead on, and resignActive and enterForeground lead back to
 * inactive, so a direct step between active and background is refused. Work meant for later, such
 * as push answers, URL hand-overs and timers, runs on the main loop and carries the generation
 * number it was created under; reset() raises that number and so turns the leftover work into
 * nothing. The URL scheme tables have a mutex of their own.
 */
#include "platform/ui/Application.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/DesktopEntries.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/ApplicationNotifications.h"

namespace platform::ui {
namespace {

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char may hold.
std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The schemes that open before anyone sets them: those of the apps every device had (the
// browser, the store, mail, phone and messages), the device profile's and those of the
// applications installed on this machine.
std::set<std::string> defaultSchemes() {
  // Written in lower case, since lookups compare with the lower-case result of schemeOf.
  std::set<std::string> schemes = {"http", "https", "itms", "itms-apps", "mailto", "tel", "sms"};
  for (const std::string& scheme : DeviceProfile::current().installedURLSchemes) {
    schemes.insert(lowercase(scheme));
  }
  // merge moves over the entries not yet present, so a scheme known from two sources is kept once.
  schemes.merge(desktopEntryUrlSchemes(xdgDataDirs()));
  return schemes;
}

// A scheme is a letter, then letters, digits, '+', '-' or '.'.
bool isValidScheme(std::string_view scheme) {
  // The empty check must come first: both scheme[0] here and begin() + 1 below need at least one
  // character. "itms-apps" passes, "1tel" fails on its first character.
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  return std::all_of(scheme.begin() + 1, scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// The URL's scheme in lower case, up to the first ':'. Empty when the URL has no valid one.
std::string schemeOf(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return {};
  const std::string scheme = url.substr(0, colon);
  return isValidScheme(scheme) ? lowercase(scheme) : std::string();
}

// The device profile's push token; nullopt when it has none.
std::optional<Data> profilePushToken() {
  std::optional<Data> token = hexDecode(DeviceProfile::current().pushToken);
  // A token that decodes to no bytes counts as none, so registration fails instead of handing the
  // delegate empty data.
  if (token && token->empty()) return std::nullopt;
  return token;
}

const char kDefaultPushError[] = "remote notifications are not supported on this device";

}  // namespace

// Builds the dictionary that travels with the launch notification. Options that are not set get no
// key, and the source application and annotation are added only along with a URL.
Value LaunchOptions::toValue() const {
  Value::Dictionary options;
  if (url) {
    options.emplace(kApplicationLaunchOptionsURLKey, *url);
    if (!sourceApplication.empty()) {
      options.emplace(kApplicationLaunchOptionsSourceApplicationKey, sourceApplication);
    }
    if (!annotation.isNull()) options.emplace(kApplicationLaunchOptionsAnnotationKey, annotation);
  }
  if (localNotification) {
    options.emplace(kApplicationLaunchOptionsLocalNotificationKey, localNotification->toValue());
  }
  if (remoteNotification) {
    options.emplace(kApplicationLaunchOptionsRemoteNotificationKey, *remoteNotification);
  }
  return options;
}

// The object is created on first use, which the language makes safe across threads, and is never
// deleted, so code running at process exit can still reach it.
Application& Application::shared() {
  static Application* const application = new Application();
  return *application;
}

// The scheduler hands due notifications to deliverLocalNotification, the same path
// presentLocalNotificationNow takes, so both follow one rule for delegate or shown list.
Application::Application()
    : installedSchemes_(defaultSchemes()),
      pushError_(kDefaultPushError),
      scheduler_([this](const LocalNotification& due) { deliverLocalNotification(due); }) {}

// Returns to the state before any launch, without telling the delegate or observers. The delegate
// is dropped as well, so a caller must set one again.
void Application::reset() {
  // Blocks already queued on the main loop cannot be taken back; they compare their captured
  // number with this one and return when it differs.
  ++generation_;
  disarmExpiryTimer();
  disarmSignificantTimeTimer();
  scheduler_.cancelAll();
  delegate_.reset();
  running_ = false;
  terminated_ = false;
  state_ = ApplicationState::Inactive;
  ignoringInteractionEvents_ = 0;
  keyWindow_.reset();
  windows_.clear();
  badgeNumber_ = 0;
  idleTimerDisabled_ = false;
  statusBarHidden_ = false;
  statusBarStyle_ = StatusBarStyle::Default;
  statusBarOrientation_ = InterfaceOrientation::Portrait;
  {
    std::lock_guard lock(schemesMutex_);
    // Built anew rather than restored from a copy, so a changed device profile or set of desktop
    // entries is picked up.
    installedSchemes_ = defaultSchemes();
    // nextClaim_ is deliberately absent from this method's resets in effect: ids go on counting,
    // so a URLSchemeClaim from before can neither match nor release a later claim.
    claims_.clear();
  }
  openedURLs_.clear();
  pushToken_.reset();
  pushError_ = kDefaultPushError;
  pushAnswerSet_ = false;
  enabledPushTypes_ = kRemoteNotificationTypeNone;
  backgroundTasks_.clear();
  nextBackgroundTask_ = 1;
  backgroundAllowance_ = 180;
  enteredBackgroundAt_.reset();
  fetchInterval_ = kBackgroundFetchIntervalNever;
  suspendCount_ = 0;
  shownLocal_.clear();
  shownRemote_.clear();
}

// --- Delegate and state ------------------------------------------------------------------------

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
  delegate_ = std::move(delegate);
}

std::shared_ptr<ApplicationDelegate> Application::delegate() const {
  return delegate_;
}

ApplicationState Application::applicationState() const {
  return state_;
}

bool Application::isRunning() const {
  return running_;
}

bool Application::hasTerminated() const {
  return terminated_;
}

// --- Windows and touches -------------------------------------------------------------------

bool Application::isIgnoringInteractionEvents() const {
  return ignoringInteractionEvents_ > 0;
}

// Calls nest: after two begins, touches stay ignored until two ends have come.
void Application::beginIgnoringInteractionEvents() {
  ++ignoringInteractionEvents_;
}

void Application::endIgnoringInteractionEvents() {
  // A surplus end is dropped. If the count went below zero, the next begin would have no effect.
  if (ignoringInteractionEvents_ > 0) --ignoringInteractionEvents_;
}

// Held weakly, so the caller must keep the window alive. Null clears the key window and leaves the
// window list as it is.
void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
  keyWindow_ = window;
  if (window) addWindow(window);
}

std::shared_ptr<Window> Application::keyWindow() const {
  return keyWindow_.lock();
}

// Leaves out windows that have been destroyed and keeps the order in which they were added. The
// returned pointers own their windows for as long as the caller holds them.
std::vector<std::shared_ptr<Window>> Application::windows() const {
  std::vector<std::shared_ptr<Window>> live;
  for (const auto& weak : windows_) {
    if (auto window = weak.lock()) live.push_back(std::move(window));
  }
  return live;
}

// Also clears out entries of destroyed windows, which keeps the list from growing. A window
// already listed keeps its place.
void Application::addWindow(const std::shared_ptr<Window>& window) {
  if (!window) return;
  std::erase_if(windows_, [](const std::weak_ptr<Window>& weak) { return weak.expired(); });
  const bool known =
      std::any_of(windows_.begin(), windows_.end(),
                  [&](const std::weak_ptr<Window>& weak) { return weak.lock() == window; });
  if (!known) windows_.push_back(window);
}

void Application::removeWindow(const std::shared_ptr<Window>& window) {
  std::erase_if(windows_, [&](const std::weak_ptr<Window>& weak) {
    auto live = weak.lock();
    return !live || live == window;
  });
  // No other window takes over: keyWindow() answers null until one is set.
  if (keyWindow_.lock() == window) keyWindow_.reset();
}

// --- Icon badge, idle timer, status bar ----------------------------------------------------------

int Application::applicationIconBadgeNumber() const {
  return badgeNumber_;
}

void Application::setApplicationIconBadgeNumber(int number) {
  badgeNumber_ = number;
}

// Answers nullopt both for a payload without a badge and for one that is refused; `why` is written
// in the second case alone, so it must start empty for a caller to tell them apart. A badge of 3
// gives 3, the text "3" is refused. `why` may be null.
std::optional<int> Application::payloadBadge(const Value& payload, std::string* why) {
  const Value& badge = payload["aps"]["badge"];
  if (badge.isNull()) return std::nullopt;
  // A bool counts as a number, as they were one number class.
  const std::optional<double> number =
      badge.isNumber() ? numberIn(*badge.asReal(), kPayloadBadges) : std::nullopt;
  if (!number) {
    if (why) *why = payloadBadgeRefusal(toJson(badge));
    return std::nullopt;
  }
  return static_cast<int>(*number);
}

// Takes the badge as JSON text. The limit shown comes from kPayloadBadges, the range payloadBadge
// checks against, so message and check stay in step.
std::string Application::payloadBadgeRefusal(std::string_view badge) {
  return refusedNumber(badge,
                       fmt::format("a badge (a whole number from 0 to {})", kPayloadBadges.high));
}

bool Application::isIdleTimerDisabled() const {
  return idleTimerDisabled_;
}

void Application::setIdleTimerDisabled(bool disabled) {
  idleTimerDisabled_ = disabled;
}

bool Application::isStatusBarHidden() const {
  return statusBarHidden_;
}

void Application::setStatusBarHidden(bool hidden) {
  statusBarHidden_ = hidden;
}

StatusBarStyle Application::statusBarStyle() const {
  return statusBarStyle_;
}

void Application::setStatusBarStyle(StatusBarStyle style) {
  statusBarStyle_ = style;
}

// Minutes are padded to two digits, hours are not. Five past midnight reads "0:05" or "12:05 AM",
// and 13:07 reads "13:07" or "1:07 PM".
std::string Application::statusBarTimeText() const {
  const Date now = Clock::now();
  const int hours = hour(now);
  const int minutes = minute(now);
  if (DeviceProfile::current().uses24HourClock) return fmt::format("{}:{:02d}", hours, minutes);
  // 0 and 12 both leave remainder 0 and must show as 12; AM or PM then follows from the 24-hour
  // value.
  const int twelve = hours % 12 == 0 ? 12 : hours % 12;
  return fmt::format("{}:{:02d} {}", twelve, minutes, hours < 12 ? "AM" : "PM");
}

// --- URLs --------------------------------------------------------------------------------------

bool Application::canOpenURL(const std::string& url) const {
  const std::string scheme = schemeOf(url);
  if (scheme.empty()) return false;
  std::lock_guard lock(schemesMutex_);
  return installedSchemes_.count(scheme) > 0 ||
         std::any_of(claims_.begin(), claims_.end(),
                     [&](const Claim& claim) { return claim.scheme == scheme; });
}

// True means that something takes the scheme, and the URL is then recorded. For a scheme that is
// merely installed the record is the whole effect; a claimed one is also handed to its claimant
// later.
bool Application::openURL(const std::string& url) {
  if (!canOpenURL(url)) return false;
  openedURLs_.push_back(url);
  if (claimantOf(url)) {
    // The other app comes to the front only after the caller's turn, as the system switched
    // apps once the opener had returned.
    RunLoop::main().post([this, url, generation = generation_.load()] {
      if (generation == generation_) handOver(url);
    });
  }
  return true;
}

const std::vector<std::string>& Application::openedURLs() const {
  return openedURLs_;
}

// Replaces the whole set, defaults included. Claims are kept apart and go on opening their
// schemes.
void Application::setInstalledURLSchemes(std::set<std::string> schemes) {
  std::lock_guard lock(schemesMutex_);
  installedSchemes_.clear();
  for (const std::string& scheme : schemes) installedSchemes_.insert(lowercase(scheme));
}

void Application::addInstalledURLScheme(const std::string& scheme) {
  std::lock_guard lock(schemesMutex_);
  installedSchemes_.insert(lowercase(scheme));
}

// Several claims on one scheme may coexist, and the newest gets the URL. An invalid scheme or an
// empty handler yields a claim that is not active. The claim lasts until the returned object
// releases it or the application is reset.
URLSchemeClaim Application::claimURLScheme(const std::string& scheme,
                                           std::function<void(const std::string& url)> handler) {
  if (!isValidScheme(scheme) || !handler) return {};
  std::lock_guard lock(schemesMutex_);
  const uint64_t id = nextClaim_++;
  claims_.push_back({id, lowercase(scheme), std::move(handler)});
  return URLSchemeClaim(this, id);
}

// An id that is no longer listed, as after reset(), removes nothing.
void Application::releaseClaim(uint64_t id) {
  std::lock_guard lock(schemesMutex_);
  std::erase_if(claims_, [id](const Claim& claim) { return claim.id == id; });
}

bool Application::isClaimed(uint64_t id) const {
  std::lock_guard lock(schemesMutex_);
  return std::any_of(claims_.begin(), claims_.end(),
                     [id](const Claim& claim) { return claim.id == id; });
}

// Searches from the back, so the latest claim wins and an earlier one takes over again once it is
// released. The handler is returned as a copy and called after the lock is gone, which lets it
// claim or release schemes itself.
std::function<void(const std::string& url)> Application::claimantOf(const std::string& url) const {
  const std::string scheme = schemeOf(url);
  if (scheme.empty()) return {};
  std::lock_guard lock(schemesMutex_);
  const auto latest = std::find_if(claims_.rbegin(), claims_.rend(),
                                   [&](const Claim& claim) { return claim.scheme == scheme; });
  return latest == claims_.rend() ? nullptr : latest->handler;
}

void Application::handOver(const std::string& url) {
  // Looked up again: a claim released since openURL takes nothing, and the app stays.
  const std::function<void(const std::string& url)> handler = claimantOf(url);
  if (!handler) return;
  // Both calls are needed for an active application, since enterBackground accepts only the
  // inactive state. If it is inactive already, the first does nothing and the second still
  // applies; the handler runs in either case.
  resignActive();
  enterBackground();
  handler(url);
}

// Empties the source, so that one object alone is left to release the claim.
URLSchemeClaim::URLSchemeClaim(URLSchemeClaim&& other) noexcept
    : application_(std::exchange(other.application_, nullptr)), id_(std::exchange(other.id_, 0)) {}

URLSchemeClaim& URLSchemeClaim::operator=(URLSchemeClaim&& other) noexcept {
  if (this != &other) {
    // Gives up the claim held so far before taking the other. The check for self-assignment
    // matters here, because this release would otherwise drop the claim being moved.
    release();
    application_ = std::exchange(other.application_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

// May be called repeatedly: the cleared pointer makes later calls do nothing.
void URLSchemeClaim::release() {
  if (application_) application_->releaseClaim(id_);
  application_ = nullptr;
}

// Asks the application instead of trusting the stored id, so it turns false when reset() has
// cleared the claims.
bool URLSchemeClaim::isActive() const {
  return application_ && application_->isClaimed(id_);
}

// --- Push registration -------------------------------------------------------------------------

void Application::registerForRemoteNotificationTypes(unsigned types) {
  // The answer comes later, as the system's did: the caller finishes its launch first.
  RunLoop::main().post([this, types, generation = generation_.load()] {
    if (generation != generation_) return;
    // A local owner keeps the delegate alive during the call, even if the delegate replaces itself
    // through setDelegate.
    const std::shared_ptr<ApplicationDelegate> delegate = delegate_;
    // An answer that was set explicitly wins over the device profile. After
    // setRemoteNotificationRegistrationError pushToken_ is empty, so registration fails even on a
    // profile with a token.
    std::optional<Data> token = pushAnswerSet_ ? pushToken_ : profilePushToken();
    if (token) {
      // Stored before the callback, so the delegate already reads the new types there. A failed
      // registration leaves the earlier types standing.
      enabledPushTypes_ = types;
      if (delegate) delegate->didRegisterForRemoteNotifications(*token);
    } else if (delegate) {
      delegate->didFailToRegisterForRemoteNotifications(pushError_);
    }
  });
}

unsigned Application::enabledRemoteNotificationTypes() const {
  return enabledPushTypes_;
}

void Application::setRemoteNotificationDeviceToken(Data token) {
  pushAnswerSet_ = true;
  pushToken_ = std::move(token);
}

void Application::setRemoteNotificationRegistrationError(std::string error) {
  pushAnswerSet_ = true;
  pushToken_.reset();
  pushError_ = std::move(error);
}

// --- Background execution ----------------------------------------------------------------------

BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler) {
  const BackgroundTaskIdentifier id = nextBackgroundTask_++;
  backgroundTasks_.push_back({id, std::move(expirationHandler), false});
  armExpiryTimer();
  return id;
}

// False for an id that is unknown or already ended. A task whose time ran out stays listed and
// counted until it is ended here or the application terminates or is reset.
bool Application::endBackgroundTask(BackgroundTaskIdentifier task) {
  const size_t removed = std::erase_if(
      backgroundTasks_, [task](const BackgroundTask& running) { return running.id == task; });
  if (backgroundTasks_.empty()) disarmExpiryTimer();
  return removed > 0;
}

size_t Application::runningBackgroundTaskCount() const {
  return backgroundTasks_.size();
}

// Without a background stay there is no limit, shown as the largest double. With an allowance of
// 180 seconds, 50 seconds in the background leave 130, and 200 seconds leave 0, not -20.
double Application::backgroundTimeRemaining() const {
  if (state_ != ApplicationState::Background || !enteredBackgroundAt_) {
    return std::numeric_limits<double>::max();
  }
  const double elapsed = Clock::now().timeIntervalSince(*enteredBackgroundAt_);
  return std::max(0.0, backgroundAllowance_ - elapsed);
}

// Negative values count as 0. A waiting timer is moved, and still counts from the moment the
// background began: 60 seconds in, a new allowance of 90 leaves 30.
void Application::setBackgroundTimeAllowance(double seconds) {
  backgroundAllowance_ = std::max(0.0, seconds);
  if (expiryTimer_ && enteredBackgroundAt_) {
    expiryTimer_->setFireDate(enteredBackgroundAt_->addingTimeInterval(backgroundAllowance_));
  }
}

// performFetch compares this value with "never" and makes no use of its length.
void Application::setMinimumBackgroundFetchInterval(double seconds) {
  fetchInterval_ = seconds;
}

double Application::minimumBackgroundFetchInterval() const {
  return fetchInterval_;
}

// The count rises at once, even when the application is not running, while the move to the
// background waits for the main loop.
void Application::suspend() {
  ++suspendCount_;
  RunLoop::main().post([this, generation = generation_.load()] {
    if (generation != generation_ || !running_) return;
    resignActive();
    enterBackground();
  });
}

int Application::suspendCount() const {
  return suspendCount_;
}

void Application::armExpiryTimer() {
  if (state_ != ApplicationState::Background || !enteredBackgroundAt_) return;
  // One timer serves all tasks, because they share a deadline counted from entering the
  // background. A task begun later gets no extra time.
  if (expiryTimer_ && expiryTimer_->isValid()) return;
  // Tasks already expired do not count. Their deadline has passed, so a timer armed for them would
  // fire at once with nothing left to do.
  const bool waiting = std::any_of(backgroundTasks_.begin(), backgroundTasks_.end(),
                                   [](const BackgroundTask& task) { return !task.expired; });
  if (!waiting) return;
  expiryTimer_ = Timer::create(enteredBackgroundAt_->addingTimeInterval(backgroundAllowance_), 0,
                               false, [this, generation = generation_.load()](Timer&) {
                                 if (generation == generation_) expireBackgroundTasks();
                               });
  RunLoop::main().addTimer(expiryTimer_);
}

void Application::disarmExpiryTimer() {
  // Invalidated before the pointer is dropped, since the run loop was given the timer too.
  if (expiryTimer_) expiryTimer_->invalidate();
  expiryTimer_.reset();
}

void Application::expireBackgroundTasks() {
  // This timer is spent: a task begun by a handler below arms a new one, which comes due at
  // once since no time is left.
  expiryTimer_.reset();
  if (state_ != ApplicationState::Background) return;
  // Handlers end their tasks (and may begin others): walk the ids that were running when time
  // ran out, and skip those already ended by an earlier handler.
  std::vector<BackgroundTaskIdentifier> expiring;
  for (BackgroundTask& task : backgroundTasks_) {
    if (task.expired) continue;
    // Marked before a handler runs, so a timer armed from within a handler is armed for newly
    // begun tasks alone and no handler is called twice.
    task.expired = true;
    expiring.push_back(task.id);
  }
  for (BackgroundTaskIdentifier id : expiring) {
    // Looked up by id on each round: a handler may add or erase tasks, which would invalidate
    // iterators and references into the vector.
    auto it = std::find_if(backgroundTasks_.begin(), backgroundTasks_.end(),
                           [id](const BackgroundTask& task) { return task.id == id; });
    if (it == backgroundTasks_.end() || !it->expirationHandler) continue;
    // A copy, because the handler will often end its own task and so erase the entry that holds
    // the function being run.
    const std::function<void()> handler = it->expirationHandler;
    handler();
  }
}

// --- Local notifications -----------------------------------------------------------------------

void Application::scheduleLocalNotification(const LocalNotification& notification) {
  scheduler_.schedule(notification);
}

size_t Application::cancelLocalNotification(const LocalNotification& notification) {
  return scheduler_.cancel(notification);
}

void Application::cancelAllLocalNotifications() {
  scheduler_.cancelAll();
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const {
  return scheduler_.scheduled();
}

void Application::setScheduledLocalNotifications(
    const std::vector<LocalNotification>& notifications) {
  scheduler_.setScheduled(notifications);
}

// Delivery waits for the main loop, so the state at that later moment decides between delegate and
// shown list.
void Application::presentLocalNotificationNow(const LocalNotification& notification) {
  RunLoop::main().post([this, notification, generation = generation_.load()] {
    if (generation == generation_) deliverLocalNotification(notification);
  });
}

const std::vector<LocalNotification>& Application::shownLocalNotifications() const {
  return shownLocal_;
}

const std::vector<Value>& Application::shownRemoteNotifications() const {
  return shownRemote_;
}

// An active application gets the notification through its delegate, with neither list nor badge
// touched. In other states, inactive included, it is shown; a badge number of 0 leaves the icon as
// it is.
void Application::deliverLocalNotification(const LocalNotification& notification) {
  if (running_ && state_ == ApplicationState::Active) {
    if (const auto delegate = delegate_) delegate->didReceiveLocalNotification(notification);
    return;
  }
  shownLocal_.push_back(notification);
  if (notification.applicationIconBadgeNumber != 0) {
    badgeNumber_ = notification.applicationIconBadgeNumber;
  }
}

// Removes one equal entry, the first, so a duplicate stays shown. `notification` must not refer
// into shownLocal_ when it goes on to the delegate: the erase would shift or end the entry behind
// the reference.
void Application::openLocalNotification(const LocalNotification& notification, bool toDelegate) {
  auto it = std::find(shownLocal_.begin(), shownLocal_.end(), notification);
  if (it != shownLocal_.end()) shownLocal_.erase(it);
  if (!toDelegate) return;
  if (const auto delegate = delegate_) delegate->didReceiveLocalNotification(notification);
}

// Follows the same rule as openLocalNotification: the payload must be the caller's own copy, not
// an entry of shownRemote_.
void Application::openRemoteNotification(const Value& payload, bool toDelegate) {
  auto it = std::find(shownRemote_.begin(), shownRemote_.end(), payload);
  if (it != shownRemote_.end()) shownRemote_.erase(it);
  if (!toDelegate) return;
  if (const auto delegate = delegate_) delegate->didReceiveRemoteNotification(payload);
}

// --- The system's side -------------------------------------------------------------------------

void Application::post(const char* name, Value userInfo) const {
  NotificationCenter::defaultCenter().post(name, this, std::move(userInfo));
}

bool Application::finishLaunching(const LaunchOptions& options) {
  if (running_) return false;
  // Set before the delegate is called, so the application counts as running during its launch and
  // a nested launch is refused.
  running_ = true;
  terminated_ = false;
  state_ = ApplicationState::Inactive;
  const std::shared_ptr<ApplicationDelegate> delegate = delegate_;
  // Without a delegate the launch counts as accepted. A refusal changes the answer alone: the
  // notification is still posted and the application stays running.
  const bool handled = !delegate || delegate->didFinishLaunchingWithOptions(options);
  post(kApplicationDidFinishLaunchingNotification, options.toValue());
  armSignificantTimeTimer();
  return handled;
}

bool Application::deliverURL(const std::string& url, const std::string& sourceApplication,
                             const Value& annotation) {
  if (!running_) return false;
  const std::shared_ptr<ApplicationDelegate> delegate = delegate_;
  return delegate && delegate->openURL(url, sourceApplication, annotation);
}

bool Application::becomeActive() {
  if (!running_ || state_ != ApplicationState::Inactive) return false;
  // Changed before the delegate hears of it, so "did" calls see the new state. resignActive and
  // enterForeground do the reverse, and their "will" calls see the old one.
  state_ = ApplicationState::Active;
  if (const auto delegate = delegate_) delegate->didBecomeActive();
  post(kApplicationDidBecomeActiveNotification);
  checkSignificantTimeChange();
  return true;
}

bool Application::resignActive() {
  if (!running_ || state_ != ApplicationState::Active) return false;
  if (const auto delegate = delegate_) delegate->willResignActive();
  post(kApplicationWillResignActiveNotification);
  state_ = ApplicationState::Inactive;
  return true;
}

bool Application::enterBackground() {
  if (!running_ || state_ != ApplicationState::Inactive) return false;
  state_ = ApplicationState::Background;
  // Taken before the delegate call, so backgroundTimeRemaining already counts down inside
  // didEnterBackground.
  enteredBackgroundAt_ = Clock::now();
  if (const auto delegate = delegate_) delegate->didEnterBackground();
  post(kApplicationDidEnterBackgroundNotification);
  // Covers tasks begun while still in the foreground, for which beginBackgroundTask could not arm
  // the timer.
  armExpiryTimer();
  return true;
}

bool Application::enterForeground() {
  if (!running_ || state_ != ApplicationState::Background) return false;
  if (const auto delegate = delegate_) delegate->willEnterForeground();
  post(kApplicationWillEnterForegroundNotification);
  state_ = ApplicationState::Inactive;
  enteredBackgroundAt_.reset();
  // The deadline falls away but the tasks stay listed. The next stay in the background gives those
  // not yet expired a full allowance.
  disarmExpiryTimer();
  checkSignificantTimeChange();
  return true;
}

// Accepts any state of a running application and does not resign it first; that step is left to
// the caller. The delegate and observers still see the state it was in.
bool Application::terminate() {
  if (!running_) return false;
  if (const auto delegate = delegate_) delegate->willTerminate();
  post(kApplicationWillTerminateNotification);
  running_ = false;
  terminated_ = true;
  state_ = ApplicationState::Inactive;
  enteredBackgroundAt_.reset();
  disarmExpiryTimer();
  disarmSignificantTimeTimer();
  // Dropped without calling their expiration handlers.
  backgroundTasks_.clear();
  return true;
}

bool Application::significantTimeChange() {
  if (!running_) return false;
  // Armed again first, so the next midnight counts from this change.
  armSignificantTimeTimer();
  if (const auto delegate = delegate_) delegate->significantTimeChange();
  post(kApplicationSignificantTimeChangeNotification);
  return true;
}

// Records the day and time zone last told of and sets one timer for the next midnight. Armed at
// 15:00 on 3 March, it keeps 3 March 00:00 as the day seen and fires at 4 March 00:00.
void Application::armSignificantTimeTimer() {
  disarmSignificantTimeTimer();
  const Date now = Clock::now();
  timeZoneSeen_ = localTimeZoneName();
  daySeen_ = startOfDay(now);
  significantTimeTimer_ = Timer::create(addDays(daySeen_, 1), 0, false,
                                        [this, generation = generation_.load()](Timer&) {
                                          if (generation == generation_) significantTimeChange();
                                        });
  RunLoop::main().addTimer(significantTimeTimer_);
}

void Application::disarmSignificantTimeTimer() {
  if (significantTimeTimer_) significantTimeTimer_->invalidate();
  significantTimeTimer_.reset();
}

// Catches what the timer cannot: a new time zone or a clock set to another day.
// significantTimeChange records the new values, so a change already told of is not told again
// here.
void Application::checkSignificantTimeChange() {
  if (!running_) return;
  if (localTimeZoneName() != timeZoneSeen_ || startOfDay(Clock::now()) != daySeen_) {
    significantTimeChange();
  }
}

void Application::receiveMemoryWarning() {
  if (!running_) return;
  if (const auto delegate = delegate_) delegate->didReceiveMemoryWarning();
  post(kApplicationDidReceiveMemoryWarningNotification);
}

// False means refused, and the completion is then never called. True means that it was handed on,
// not that a result has come; without a delegate the answer is NoData at once.
bool Application::performFetch(std::function<void(BackgroundFetchResult)> completion) {
  if (!running_ || state_ != ApplicationState::Background) return false;
  if (fetchInterval_ == kBackgroundFetchIntervalNever) return false;
  if (const auto delegate = delegate_) {
    delegate->performFetch(std::move(completion));
  } else {
    completion(BackgroundFetchResult::NoData);
  }
  return true;
}

void Application::receiveRemoteNotification(const Value& payload) {
  if (running_ && state_ == ApplicationState::Active) {
    if (const auto delegate = delegate_) delegate->didReceiveRemoteNotification(payload);
    return;
  }
  shownRemote_.push_back(payload);
  // A badge of 0 in a push clears the icon, unlike in a local notification, where 0 leaves it
  // alone. A missing or refused badge changes nothing.
  if (auto badge = payloadBadge(payload)) badgeNumber_ = *badge;
}

}  // namespace platform::ui
