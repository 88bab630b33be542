/*
 * Tells the user what a login is waiting for and, once it ends without its page, why. A repeating
 * timer samples the web view and prints a line while one address stays unanswered; the outcome
 * functions turn the view's load state into words. Tests can override the time limits and hook the
 * page's appearance through state global to the process.
 */
#include "app/LoginWait.h"

#include <fmt/core.h>

#include <cstdio>
#include <utility>

#include "app/ReadableError.h"
#include "app/RequestWaitNotice.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/Timer.h"

namespace tidora::app {
namespace {

// How often the notice looks at the page.
constexpr double kLookSeconds = 0.25;

// What a test set, 0 for none.
double g_answerLimit = 0;
double g_pageLimit = 0;

double& testLimit(LoginWaitStage stage) {
  return stage == LoginWaitStage::Page ? g_pageLimit : g_answerLimit;
}

std::function<void()>& pageShownHook() {
  static std::function<void()> hook;
  return hook;
}

// Flushed at once, so that the line is seen during the wait even when stdout is a buffered pipe.
void printLine(const std::string& line) {
  platform::print("{}\n", line);
  std::fflush(stdout);
}

}  // namespace

LoginWaitNotice::LoginWaitNotice(const platform::ui::WebView& web, double limitSeconds)
    : LoginWaitNotice(web, limitSeconds, Timing{}, printLine) {}

LoginWaitNotice::LoginWaitNotice(const platform::ui::WebView& web, double limitSeconds,
                                 Timing timing, std::function<void(const std::string&)> say)
    : web_(web), limitSeconds_(limitSeconds), timing_(timing), say_(std::move(say)) {
  timer_ = platform::Timer::scheduled(kLookSeconds, true, [this] { look(); });
}

// The timer's callback holds a bare `this`, so it must not outlive the notice.
LoginWaitNotice::~LoginWaitNotice() {
  timer_->invalidate();
}

void LoginWaitNotice::look() {
  // A view that is not loading counts as no address, which ends the current count.
  const std::string address = web_.isLoading() ? web_.url() : "";
  const double now = platform::Clock::monotonicNow();
  if (address != address_) {
    address_ = address;
    since_ = now;
    toldAt_ = -1;
  }
  if (address_.empty()) return;
  const double out = now - since_;
  // With `after` 5 and `every` 10, one address is told of at about 5 s, 15 s and 25 s.
  if (out < timing_.after || (toldAt_ >= 0 && now - toldAt_ < timing_.every)) return;
  toldAt_ = now;
  say_(fmt::format("waiting for {} ({:.0f} s so far; the login gives up after {:g} s)",
                   waitedAddress(address_), out, limitSeconds_));
}

// Code -999 is a cancelled load, as when another navigation replaces it, and does not count as
// failed.
bool loginLoadFailed(const platform::ui::WebView& web) {
  const std::optional<platform::ui::WebError>& failed = web.lastLoadError();
  return failed && failed->domain == "NSURLErrorDomain" && failed->code != -999;
}

// Starts with ": " to be appended to a message; empty when nothing failed and nothing is loading.
std::string loginWaitOutcome(const platform::ui::WebView& web, double limitSeconds) {
  if (const std::optional<std::string> failure = lastLoadFailure(web)) return ": " + *failure;
  if (!web.isLoading() || web.url().empty()) return "";
  return fmt::format(": {} did not answer within {:g} s", waitedAddress(web.url()), limitSeconds);
}

std::string loginPageNotShownReason(const platform::ui::WebView& web, double limitSeconds,
                                    bool endedFirst) {
  if (!endedFirst && !lastLoadFailure(web)) {
    if (std::string outcome = loginWaitOutcome(web, limitSeconds); !outcome.empty()) {
      return outcome;
    }
  }
  return pageNotShownReason(web, endedFirst);
}

void loginPageShown() {
  if (pageShownHook()) pageShownHook()();
}

void setLoginPageShownHookForTesting(std::function<void()> hook) {
  pageShownHook() = std::move(hook);
}

double loginAnswerLimit(double usual) {
  return g_answerLimit > 0 ? g_answerLimit : usual;
}

double loginPageLimit(double usual) {
  return g_pageLimit > 0 ? g_pageLimit : usual;
}

// `limit_` refers to the global itself; nested scopes must end in reverse order to restore it.
ScopedLoginLimit::ScopedLoginLimit(LoginWaitStage stage, double seconds)
    : limit_(testLimit(stage)), former_(limit_) {
  limit_ = seconds;
}

ScopedLoginLimit::~ScopedLoginLimit() {
  limit_ = former_;
}

}  // namespace tidora::app
