// One waiting rule for every road to a login (the login commands, and the shares' logins): while
// the login's page is out for longer than a moment, a line names the address waited for, and a
// wait that runs out names that address and what it did. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/WebView.h"

namespace platform {
class Timer;
}

namespace tidora::app {

// While it lives, a load of `web` (not retained; it outlives the object) out for longer than
// `after` seconds is said, "waiting for http://127.0.0.1:4000/oauth2/authorize (2 s so far; the
// login gives up after 30 s)", and again each `every` seconds while it stays out. The address is
// said as RequestWaitNotice says one (waitedAddress). `limitSeconds` is the login's own limit.
class LoginWaitNotice {
 public:
  struct Timing {
    double after = 2.0;
    double every = 10.0;
  };
  LoginWaitNotice(const platform::ui::WebView& web, double limitSeconds);
  LoginWaitNotice(const platform::ui::WebView& web, double limitSeconds, Timing timing,
                  std::function<void(const std::string&)> say);
  ~LoginWaitNotice();
  LoginWaitNotice(const LoginWaitNotice&) = delete;
  LoginWaitNotice& operator=(const LoginWaitNotice&) = delete;

 private:
  void look();

  const platform::ui::WebView& web_;
  const double limitSeconds_;
  const Timing timing_;
  const std::function<void(const std::string&)> say_;
  std::shared_ptr<platform::Timer> timer_;
  std::string address_;  // the load seen out, "" for none
  double since_ = 0;     // when it was first seen out
  double toldAt_ = -1;   // when it was last said, -1 for not yet
};

// Whether the last load of `web` failed for want of its service (it could not connect, the
// connection dropped, it timed out): no login's answer comes of it.
bool loginLoadFailed(const platform::ui::WebView& web);

// What the service of a login did, for a wait for the login's answer that ended without one after
// `limitSeconds`, after ": ": the last load's failure (lastLoadFailure) when it failed, "<address>
// did not answer within N s" while a load is still out, else "".
std::string loginWaitOutcome(const platform::ui::WebView& web, double limitSeconds);

// Why a road's login page, waited for up to `limitSeconds`, did not show, to follow "the login
// page did not show": as pageNotShownReason says it, but a load still out is named as the service
// that did not answer, ": <address> did not answer within N s".
std::string loginPageNotShownReason(const platform::ui::WebView& web, double limitSeconds,
                                    bool endedFirst = false);

// Said by each road once its login page shows, before anything is typed into it.
void loginPageShown();
// Runs `hook` at each loginPageShown, on the main thread (tests: to play a service that stops
// answering right after its login page); nullptr for none.
void setLoginPageShownHookForTesting(std::function<void()> hook);

// The two waits of every road: for its login page to show, and for the login's answer once the
// user has acted on that page.
enum class LoginWaitStage { Page, Answer };

// The limit a road's wait for a login's answer uses: `usual`, or what a test set.
double loginAnswerLimit(double usual);
// The limit a road's wait for its login page uses: `usual`, or what a test set.
double loginPageLimit(double usual);
// Sets every road's limit for one of its waits for as long as it lives (tests: a service that
// does not answer is then met without waiting out the usual limit).
class ScopedLoginLimit {
 public:
  ScopedLoginLimit(LoginWaitStage stage, double seconds);
  ~ScopedLoginLimit();
  ScopedLoginLimit(const ScopedLoginLimit&) = delete;
  ScopedLoginLimit& operator=(const ScopedLoginLimit&) = delete;

 private:
  double& limit_;
  double former_;
};
// The same for the login's answer.
class ScopedLoginAnswerLimit : public ScopedLoginLimit {
 public:
  explicit ScopedLoginAnswerLimit(double seconds)
      : ScopedLoginLimit(LoginWaitStage::Answer, seconds) {}
};

}  // namespace tidora::app
