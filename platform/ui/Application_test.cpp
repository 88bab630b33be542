/*
 * Exercises the shared application object: URL schemes and claims on them, the status bar clock,
 * windows, push registration, background tasks, suspension and significant time changes. Tests
 * call the object directly and use an AppDriver for lifecycle moves, while the fixture's delegate
 * and observers write to one log that takeLog() empties. Claimed URLs, push answers and suspension
 * take effect on a later turn of the run loop, so a test first checks that nothing has happened
 * yet and then calls settle(). Time is virtual, so runFor() covers hours at once. The device
 * profile, the environment and the application are process-wide, so a test that changes the first
 * two puts them back itself.
 */
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/ApplicationTestSupport.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

using testing::ApplicationTest;
using Log = std::vector<std::string>;

// Each test starts with an application that has been reset but not launched. A test that needs a
// running app calls driver.launch() first, and takeLog() after it if the launch entries would get
// in the way.
class ApplicationObjectTest : public ApplicationTest {
 protected:
  AppDriver driver;
};

// --- URLs ------------------------------------------------------------------------------------

TEST_F(ApplicationObjectTest, OnlyInstalledSchemesOpen) {
  app().addInstalledURLScheme("Vantrel-KTidora");
  struct Case {
    const char* url;
    bool opens;
  };
  // The malformed rows break one rule each: no scheme separator, an empty scheme, a leading digit,
  // a space inside the scheme, and an empty string. The whatsapp row is well formed and fails only
  // because nothing installed that scheme.
  const Case cases[] = {
      {"http://example.com/a?b=c", true},
      {"HTTPS://example.com", true},  // schemes compare without case
      {"itms-apps://store.example.com/app/id123?mt=8", true},
      {"mailto:someone@example.com", true},
      {"vantrel-ktidora://boostnow", true},  // added above, in another case
      {"whatsapp://send", false},            // no such app here
      {"example.com/no-scheme", false},
      {"://empty-scheme", false},
      {"1abc://starts-with-a-digit", false},
      {"we ird://space", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app().canOpenURL(c.url), c.opens) << c.url;
    EXPECT_EQ(app().openURL(c.url), c.opens) << c.url;
  }
  std::vector<std::string> opened;
  for (const Case& c : cases) {
    if (c.opens) opened.push_back(c.url);
  }
  EXPECT_EQ(app().openedURLs(), opened) << "only the URLs that opened are logged, in order";
}

TEST_F(ApplicationObjectTest, ReplacingTheSchemesForgetsTheSystemOnes) {
  // Setting the schemes replaces the whole list, defaults included, whereas
  // addInstalledURLScheme() extends it. reset() then undoes the replacement in both directions:
  // http is back and fb is gone.
  app().setInstalledURLSchemes({"FB"});
  EXPECT_TRUE(app().canOpenURL("fb://profile"));
  EXPECT_FALSE(app().canOpenURL("http://example.com"));
  app().reset();
  EXPECT_TRUE(app().canOpenURL("http://example.com"));
  EXPECT_FALSE(app().canOpenURL("fb://profile"));
}

// The default schemes come from two sources besides the system's own: the profile's
// installedURLSchemes and the x-scheme-handler entries of .desktop files below XDG_DATA_DIRS. Both
// names are written in mixed case and asked for in lower case.
TEST_F(ApplicationObjectTest, TheProfilesAndTheDesktopsSchemesOpenByDefault) {
  const DeviceProfile savedProfile = DeviceProfile::current();
  const char* savedDirs = std::getenv("XDG_DATA_DIRS");
  // Copied now because a later setenv may invalidate the pointer that getenv returned. After this,
  // savedDirs only tells whether the variable was set at all.
  const std::string dirs = savedDirs ? savedDirs : "";
  platform::testing::ScopedTempDir data;
  data.write("applications/maps.desktop", "[Desktop Entry]\nMimeType=x-scheme-handler/PeerMaps;\n");
  ::setenv("XDG_DATA_DIRS", data.path().c_str(), 1);
  DeviceProfile profile;
  profile.installedURLSchemes = {"PeerChat"};
  DeviceProfile::setCurrent(profile);
  // Has to follow the changes to the environment and the profile, since the reset is what brings
  // the default schemes back with the new sources in them.
  app().reset();
  EXPECT_TRUE(app().canOpenURL("peerchat://"));
  EXPECT_TRUE(app().canOpenURL("peermaps://"));
  EXPECT_TRUE(app().canOpenURL("http://example.com"));
  EXPECT_FALSE(app().canOpenURL("peercamera://"));
  // A variable that was unset is unset again rather than left as an empty string. This and the
  // profile must be restored before the last reset, or the test's schemes would stay installed for
  // the tests after it.
  savedDirs ? ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1) : ::unsetenv("XDG_DATA_DIRS");
  DeviceProfile::setCurrent(savedProfile);
  app().reset();
  EXPECT_FALSE(app().canOpenURL("peerchat://"));
}

// --- Other apps' schemes -----------------------------------------------------------------------

// A stand-in for the other app: each URL it gets goes into the test's log with the state this
// app was in when it arrived.
std::function<void(const std::string&)> claimant(Log& log, const std::string& name) {
  return [&log, name](const std::string& url) {
    log.push_back(name + " " + url + "@" +
                  testing::stateName(Application::shared().applicationState()));
  };
}

TEST_F(ApplicationObjectTest, AClaimedSchemeTakesTheForegroundOnTheNextTurn) {
  driver.launch();
  takeLog();
  ASSERT_FALSE(app().canOpenURL("peerchat://app/x/"));
  URLSchemeClaim claim = app().claimURLScheme("PeerChat", claimant(log_, "peer"));
  EXPECT_TRUE(claim.isActive());
  EXPECT_TRUE(app().canOpenURL("peerchat://app/x/"));
  EXPECT_TRUE(app().canOpenURL("PEERCHAT://"));
  EXPECT_FALSE(app().canOpenURL("peerchats://")) << "the scheme, not a prefix of it";
  ASSERT_TRUE(app().openURL("PeerChat://app/x/sendreq/?"));
  // The URL counts as opened as soon as openURL accepts it, before the claimant has heard of it.
  EXPECT_EQ(app().openedURLs(), (std::vector<std::string>{"PeerChat://app/x/sendreq/?"}));
  EXPECT_EQ(takeLog(), Log{}) << "nothing happens inside openURL";
  EXPECT_EQ(app().applicationState(), ApplicationState::Active);
  driver.settle();
  // The claimant comes last: the app has fully entered the background, notification included,
  // before the URL is handed over. The URL arrives as spelled, although its scheme was matched
  // without case.
  EXPECT_EQ(takeLog(), (Log{"willResignActive@active", "N:WillResignActive@active",
                            "didEnterBackground@background", "N:DidEnterBackground@background",
                            "peer PeerChat://app/x/sendreq/?@background"}));
}

// The other app answers with a URL of this app's scheme, as the system opened it: this app
// hears the URL on its way back to the foreground, before it becomes active again.
TEST_F(ApplicationObjectTest, TheClaimantAnswersThroughTheDriver) {
  driver.launch();
  takeLog();
  bool handled = false;
  // The answer is sent from inside the claimant's handler, so the way out and the way back both
  // happen within the one settle() below. This handler logs no state, hence the bare "peer" entry.
  URLSchemeClaim claim = app().claimURLScheme("peerchat", [&](const std::string& url) {
    log_.push_back("peer " + url);
    handled = driver.openURL("vantrel-ktidora://sendresp/?code=0", "com.example.peerchat");
  });
  ASSERT_TRUE(app().openURL("peerchat://app/x/sendreq/?"));
  driver.settle();
  EXPECT_TRUE(handled);
  EXPECT_EQ(
      takeLog(),
      (Log{"willResignActive@active", "N:WillResignActive@active", "didEnterBackground@background",
           "N:DidEnterBackground@background", "peer peerchat://app/x/sendreq/?",
           "willEnterForeground@background", "N:WillEnterForeground@background",
           "openURL vantrel-ktidora://sendresp/?code=0 from com.example.peerchat@inactive",
           "didBecomeActive@active", "N:DidBecomeActive@active"}));
  EXPECT_EQ(app().applicationState(), ApplicationState::Active);
}

// Each row makes its claims, opens one URL, may change the claims before the next turn, and lists
// which handler should get the URL. The receiver is settled on delivery, not when openURL is
// called, which the last two rows show.
TEST_F(ApplicationObjectTest, TheLatestLiveClaimGetsTheURL) {
  driver.launch();
  struct Case {
    const char* name;
    // Makes the claims the case needs; what it returns is held while the URL is opened.
    std::function<std::vector<URLSchemeClaim>(Log&)> claim;
    // Runs between openURL and the next turn.
    std::function<void(std::vector<URLSchemeClaim>&)> meanwhile;
    Log expected;
  };
  const Case cases[] = {
      {"the later of two claims",
       [](Log& log) {
         std::vector<URLSchemeClaim> claims;
         // The two claims spell the scheme differently and still compete for it, so the newer one
         // wins over the older.
         claims.push_back(Application::shared().claimURLScheme("peerchat", claimant(log, "first")));
         claims.push_back(
             Application::shared().claimURLScheme("PEERCHAT", claimant(log, "second")));
         return claims;
       },
       nullptr,
       {"second peerchat://a@background"}},
      {"the earlier once the later is released",
       [](Log& log) {
         std::vector<URLSchemeClaim> claims;
         claims.push_back(Application::shared().claimURLScheme("peerchat", claimant(log, "first")));
         {
           // The inner scope ends this token, and its claim with it, before the function returns.
           // The older claim then receives URLs again.
           URLSchemeClaim later =
               Application::shared().claimURLScheme("peerchat", claimant(log, "later"));
         }
         return claims;
       },
       nullptr,
       {"first peerchat://a@background"}},
      {"a moved token keeps its claim",
       [](Log& log) {
         URLSchemeClaim claim =
             Application::shared().claimURLScheme("peerchat", claimant(log, "moved"));
         std::vector<URLSchemeClaim> claims;
         // Moving passes the claim on to the vector's token, so the end of the moved-from local
         // variable must not release it.
         claims.push_back(std::move(claim));
         return claims;
       },
       nullptr,
       {"moved peerchat://a@background"}},
      {"released before its turn: nobody, and the app stays",
       [](Log& log) {
         std::vector<URLSchemeClaim> claims;
         claims.push_back(Application::shared().claimURLScheme("peerchat", claimant(log, "late")));
         return claims;
       },
       [](std::vector<URLSchemeClaim>& claims) { claims.front().release(); },
       {}},
      {"reassigned before its turn: the new claim",
       [](Log& log) {
         std::vector<URLSchemeClaim> claims;
         claims.push_back(Application::shared().claimURLScheme("peerchat", claimant(log, "old")));
         return claims;
       },
       [this](std::vector<URLSchemeClaim>& claims) {
         // The right side is evaluated first, so the new claim already exists when the old token
         // is overwritten. The URL was opened while only "old" held the scheme, yet "new" gets it.
         claims.front() = Application::shared().claimURLScheme("peerchat", claimant(log_, "new"));
       },
       {"new peerchat://a@background"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row whose URL was delivered leaves the app in the background, so every row begins by
    // bringing it forward and dropping the entries that causes. The previous row's claims ended
    // with its loop body.
    driver.enterForeground();
    takeLog();
    std::vector<URLSchemeClaim> claims = c.claim(log_);
    ASSERT_TRUE(app().openURL("peerchat://a"));
    if (c.meanwhile) c.meanwhile(claims);
    driver.settle();
    Log seen;
    for (const std::string& entry : takeLog()) {
      // Removes notifications and lifecycle calls by prefix, leaving the claimants' entries. A
      // claimant's name in the table must therefore not begin with "will", "did" or "N:".
      if (!entry.starts_with("N:") && !entry.starts_with("will") && !entry.starts_with("did")) {
        seen.push_back(entry);
      }
    }
    EXPECT_EQ(seen, c.expected);
    // With no receiver left the app has no reason to leave the foreground, so the row that expects
    // an empty log also expects the state to stay Active.
    EXPECT_EQ(app().applicationState(),
              c.expected.empty() ? ApplicationState::Active : ApplicationState::Background);
  }
}

TEST_F(ApplicationObjectTest, ReleasedClaimsNoLongerOpen) {
  struct Case {
    const char* name;
    std::function<void(URLSchemeClaim&)> release;
  };
  // The second row moves the claim into a local token that dies when the lambda returns, so the
  // claim ends there and the outer token is left without one. In the third the application drops
  // the claim while the token is still held.
  const Case cases[] = {
      {"release()", [](URLSchemeClaim& claim) { claim.release(); }},
      {"the token's end", [](URLSchemeClaim& claim) { URLSchemeClaim gone = std::move(claim); }},
      {"reset()", [this](URLSchemeClaim&) { app().reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the claim so that it is destroyed after it, because the handler keeps a
    // reference to the log.
    Log log;
    URLSchemeClaim claim = app().claimURLScheme("peerchat", claimant(log, "peer"));
    ASSERT_TRUE(app().canOpenURL("peerchat://"));
    c.release(claim);
    EXPECT_FALSE(claim.isActive());
    EXPECT_FALSE(app().canOpenURL("peerchat://"));
    // A refused URL must not be queued either. The settle() that follows would deliver it and show
    // up in the log.
    EXPECT_FALSE(app().openURL("peerchat://"));
    driver.settle();
    EXPECT_EQ(log, Log{});
  }
}

TEST_F(ApplicationObjectTest, AResetDropsAURLOnItsWayAndLeavesOldTokensInert) {
  Log log;
  URLSchemeClaim before = app().claimURLScheme("peerchat", claimant(log, "before"));
  ASSERT_TRUE(app().openURL("peerchat://a"));
  app().reset();
  // Claims the same scheme again, so that a URL left over from before the reset would have a
  // receiver. Without this claim the empty log below would prove nothing.
  URLSchemeClaim after = app().claimURLScheme("peerchat", claimant(log, "after"));
  before.release();  // must not take the new claim with it
  EXPECT_TRUE(after.isActive());
  driver.settle();
  EXPECT_EQ(log, Log{}) << "the URL opened before the reset goes nowhere";
  ASSERT_TRUE(app().openURL("peerchat://b"));
  driver.settle();
  // Delivery also works for an app that was never launched. It has no foreground to give up, so
  // the claimant sees it as inactive instead of background.
  EXPECT_EQ(log, Log{"after peerchat://b@inactive"}) << "an app that is not running stays so";
}

TEST_F(ApplicationObjectTest, ClaimsThatCannotBeMadeGiveInertTokens) {
  Log log;
  // The first four names are malformed as schemes, by being empty, starting with a digit, or
  // containing a space or a colon. The last is well formed but comes with a null handler.
  const std::vector<std::pair<std::string, bool>> claims = {
      {"", true}, {"1chat", true}, {"peer chat", true}, {"peer:chat", true}, {"peerchat", false}};
  for (const auto& [scheme, withHandler] : claims) {
    SCOPED_TRACE(scheme);
    URLSchemeClaim claim =
        app().claimURLScheme(scheme, withHandler ? claimant(log, "peer") : nullptr);
    EXPECT_FALSE(claim.isActive());
    EXPECT_FALSE(app().canOpenURL(scheme + "://x"));
  }
}

// --- Status bar --------------------------------------------------------------------------------

TEST_F(ApplicationObjectTest, TheStatusBarClockFollowsTheTwentyFourHourFlag) {
  // The text shows local time, so the zone is pinned to make kStart read 10:00 wherever the test
  // runs.
  const platform::testing::ScopedTimeZone utc("UTC");
  const DeviceProfile savedProfile = DeviceProfile::current();
  struct Case {
    double at;  // kStart is 10:00 UTC
    const char* twentyFour;
    const char* twelve;
  };
  // The rows cover morning, afternoon, the hour after noon and the hour after midnight. The last
  // is 10:00 plus 14:07, which is 0:07 the next day: no leading zero on the 24-hour clock, and 12
  // instead of 0 on the other.
  const Case cases[] = {
      {kStart, "10:00", "10:00 AM"},
      {kStart + 3 * 3600 + 5 * 60, "13:05", "1:05 PM"},
      {kStart + 2 * 3600 + 30 * 60, "12:30", "12:30 PM"},
      {kStart + 14 * 3600 + 7 * 60, "0:07", "12:07 AM"},
  };
  for (const Case& c : cases) {
    clock_->set(c.at);
    DeviceProfile profile;
    profile.uses24HourClock = true;
    DeviceProfile::setCurrent(profile);
    EXPECT_EQ(app().statusBarTimeText(), c.twentyFour);
    // Flipped without a reset, so the text has to follow the profile that is current at the time
    // of the call.
    profile.uses24HourClock = false;
    DeviceProfile::setCurrent(profile);
    EXPECT_EQ(app().statusBarTimeText(), c.twelve);
  }
  DeviceProfile::setCurrent(savedProfile);
}

// --- Interaction events ----------------------------------------------------------------------

TEST_F(ApplicationObjectTest, IgnoringInteractionEventsIsCounted) {
  EXPECT_FALSE(app().isIgnoringInteractionEvents());
  app().beginIgnoringInteractionEvents();
  app().beginIgnoringInteractionEvents();
  app().endIgnoringInteractionEvents();
  EXPECT_TRUE(app().isIgnoringInteractionEvents()) << "one begin is still open";
  app().endIgnoringInteractionEvents();
  EXPECT_FALSE(app().isIgnoringInteractionEvents());
  app().endIgnoringInteractionEvents();  // unbalanced: must not go below zero
  // If the extra end had taken the count to -1, this begin would only bring it back to 0 and
  // events would not be ignored.
  app().beginIgnoringInteractionEvents();
  EXPECT_TRUE(app().isIgnoringInteractionEvents());
}

// --- Windows ---------------------------------------------------------------------------------

TEST_F(ApplicationObjectTest, WindowsAreHeldByTheirOwnersNotByTheApplication) {
  // These two pointers are the owners. The application refers to its windows without keeping them
  // alive, so dropping a pointer here is enough to make its window disappear from the list.
  auto first = std::make_shared<Window>(Rect::make(0, 0, 320, 568));
  auto second = std::make_shared<Window>(Rect::make(0, 0, 320, 568));
  app().addWindow(first);
  app().setKeyWindow(second);  // a key window is listed too
  app().addWindow(first);      // listed once
  // The order is that of first listing: first by addWindow, second by becoming key. Adding first
  // again neither duplicates nor moves it.
  EXPECT_EQ(app().windows(), (std::vector<std::shared_ptr<Window>>{first, second}));
  EXPECT_EQ(app().keyWindow(), second);

  second.reset();
  EXPECT_EQ(app().keyWindow(), nullptr) << "the owner let it go";
  EXPECT_EQ(app().windows(), (std::vector<std::shared_ptr<Window>>{first}));

  app().setKeyWindow(first);
  app().removeWindow(first);
  EXPECT_EQ(app().keyWindow(), nullptr) << "a removed window is no longer key";
  EXPECT_TRUE(app().windows().empty());
}

// --- Push registration -----------------------------------------------------------------------

TEST_F(ApplicationObjectTest, PushRegistrationAnswersOnALaterTurn) {
  app().setRemoteNotificationDeviceToken(Data(32, 0xab));
  driver.launch();
  takeLog();
  const unsigned types =
      kRemoteNotificationTypeBadge | kRemoteNotificationTypeSound | kRemoteNotificationTypeAlert;
  app().registerForRemoteNotificationTypes(types);
  EXPECT_EQ(takeLog(), Log{}) << "not from inside the call";
  driver.settle();
  EXPECT_EQ(takeLog(), Log{"didRegister 32 bytes@active"});
  // Badge, sound and alert are separate bits that together make 7. They count as enabled only
  // after the registration has succeeded; the next test shows 0 after a failure.
  EXPECT_EQ(app().enabledRemoteNotificationTypes(), 7u);
}

TEST_F(ApplicationObjectTest, PushRegistrationFailsWithoutAToken) {
  driver.launch();
  takeLog();
  app().registerForRemoteNotificationTypes(kRemoteNotificationTypeAlert);
  driver.settle();
  const Log log = takeLog();
  ASSERT_EQ(log.size(), 1u);
  // Only the start of the entry is compared, since the wording of the default error is not part of
  // what is tested. An error set by the test is compared in full further down.
  EXPECT_EQ(log[0].rfind("didFailToRegister ", 0), 0u) << log[0];
  EXPECT_EQ(app().enabledRemoteNotificationTypes(), 0u);

  app().setRemoteNotificationRegistrationError("no network");
  app().registerForRemoteNotificationTypes(kRemoteNotificationTypeAlert);
  driver.settle();
  EXPECT_EQ(takeLog(), Log{"didFailToRegister no network@active"});
}

TEST_F(ApplicationObjectTest, TheDeviceProfilesPushTokenAnswersUntilATestSetsAnAnswer) {
  struct Case {
    const char* name;
    std::string profileToken;
    std::function<void(Application&)> set;  // what the test sets on top, if anything
    std::string heard;
  };
  // The profile's token is hex text with two digits per byte, so 64 letters give 32 bytes and
  // "00FF" gives 2. The last two rows set an answer on the application, which takes precedence
  // over the profile's token.
  const std::vector<Case> cases = {
      {"profile token", std::string(64, 'a'), nullptr, "didRegister 32 bytes@active"},
      {"upper-case hex", "00FF", nullptr, "didRegister 2 bytes@active"},
      {"no token", "", nullptr, "didFailToRegister "},
      {"an error set wins", "00ff",
       [](Application& a) { a.setRemoteNotificationRegistrationError("no network"); },
       "didFailToRegister no network@active"},
      {"a token set wins", "00ff",
       [](Application& a) { a.setRemoteNotificationDeviceToken(Data(3, 7)); },
       "didRegister 3 bytes@active"},
  };
  const DeviceProfile savedProfile = DeviceProfile::current();
  driver.launch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceProfile profile = savedProfile;
    profile.pushToken = c.profileToken;
    DeviceProfile::setCurrent(profile);
    if (c.set) c.set(app());
    takeLog();
    app().registerForRemoteNotificationTypes(kRemoteNotificationTypeAlert);
    driver.settle();
    const Log log = takeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind(c.heard, 0), 0u) << log[0];
    // A reset gives the answer back to the profile.
    app().reset();
    // The reset returned the app to its state before launch, so the delegate is set and the app
    // launched again for the next row.
    app().setDelegate(delegate_);
    driver.launch();
  }
  DeviceProfile::setCurrent(savedProfile);
}

TEST_F(ApplicationObjectTest, ResetDropsAPendingPushAnswer) {
  app().setRemoteNotificationDeviceToken(Data(32, 1));
  app().registerForRemoteNotificationTypes(kRemoteNotificationTypeAlert);
  app().reset();
  // The delegate is attached again after the reset so that a late answer would be logged. Without
  // it the empty log would say nothing about the dropped answer.
  app().setDelegate(delegate_);
  driver.settle();
  EXPECT_EQ(takeLog(), Log{});
}

// --- Background tasks ------------------------------------------------------------------------

TEST_F(ApplicationObjectTest, ABackgroundTaskExpiresWhenTheAllowanceRunsOut) {
  driver.launch();
  int expirations = 0;
  // Declared before the call because the handler captures it by reference. The handler runs long
  // after the assignment, so it ends the right task.
  BackgroundTaskIdentifier task = kBackgroundTaskInvalid;
  task = app().beginBackgroundTask([&] {
    ++expirations;
    EXPECT_TRUE(app().endBackgroundTask(task));
  });
  ASSERT_NE(task, kBackgroundTaskInvalid);
  EXPECT_EQ(app().backgroundTimeRemaining(), std::numeric_limits<double>::max()) << "active";
  driver.enterBackground();
  // The allowance is 180 seconds unless a test sets another: after 179 the handler has not run and
  // 1 second is left, and the next second brings the expiry.
  RunLoop::main().runFor(179);
  EXPECT_EQ(expirations, 0);
  EXPECT_DOUBLE_EQ(app().backgroundTimeRemaining(), 1);
  RunLoop::main().runFor(1);
  EXPECT_EQ(expirations, 1);
  EXPECT_EQ(app().runningBackgroundTaskCount(), 0u);
  EXPECT_EQ(app().backgroundTimeRemaining(), 0);
  RunLoop::main().runFor(3600);
  EXPECT_EQ(expirations, 1);
  EXPECT_FALSE(app().endBackgroundTask(task)) << "already ended";
}

TEST_F(ApplicationObjectTest, ReturningToTheForegroundStopsTheCountdown) {
  driver.launch();
  app().setBackgroundTimeAllowance(600);
  int expirations = 0;
  app().beginBackgroundTask([&] { ++expirations; });
  driver.enterBackground();
  // Uses 500 of the 600 seconds. If the countdown went on in the foreground, the hour that follows
  // would trigger the handler.
  RunLoop::main().runFor(500);
  driver.enterForeground();
  RunLoop::main().runFor(3600);
  EXPECT_EQ(expirations, 0);
  // Each stay in the background gets the whole allowance again.
  driver.enterBackground();
  RunLoop::main().runFor(599);
  EXPECT_EQ(expirations, 0);
  RunLoop::main().runFor(1);
  EXPECT_EQ(expirations, 1);
}

TEST_F(ApplicationObjectTest, ATaskBegunInTheBackgroundGetsWhatIsLeft) {
  driver.launch();
  driver.enterBackground();
  // 100 of the 180 seconds are gone before the task begins, so it has 80 left and expires after 79
  // + 1 more. Beginning a task does not extend the stay.
  RunLoop::main().runFor(100);
  int expirations = 0;
  app().beginBackgroundTask([&] { ++expirations; });
  RunLoop::main().runFor(79);
  EXPECT_EQ(expirations, 0);
  RunLoop::main().runFor(1);
  EXPECT_EQ(expirations, 1);
  EXPECT_EQ(app().runningBackgroundTaskCount(), 1u) << "its handler did not end it";
}

TEST_F(ApplicationObjectTest, EveryRunningTaskHearsTheExpiryOnce) {
  driver.launch();
  std::vector<int> heard;
  // Sized up front so that each handler can look up any task's identifier by index when it runs,
  // after the loop has filled them all in.
  std::vector<BackgroundTaskIdentifier> tasks(3);
  for (int i = 0; i < 3; ++i) {
    tasks[i] = app().beginBackgroundTask([&, i] {
      heard.push_back(i);
      // The first handler ends the second task too: the second must then not be called.
      if (i == 0) app().endBackgroundTask(tasks[1]);
      app().endBackgroundTask(tasks[i]);
    });
  }
  EXPECT_NE(tasks[0], tasks[1]);
  driver.enterBackground();
  RunLoop::main().runFor(200);
  // Handler 0 ends tasks 1 and 0, so task 1 is skipped, and handler 2 then ends its own. The
  // application must therefore check before each call that the task is still running.
  EXPECT_EQ(heard, (std::vector<int>{0, 2}));
  EXPECT_EQ(app().runningBackgroundTaskCount(), 0u);
}

TEST_F(ApplicationObjectTest, ATaskBegunByAnExpiryHandlerExpiresOnTheNextTurn) {
  driver.launch();
  std::vector<double> expiries;
  app().beginBackgroundTask([&] {
    expiries.push_back(now() - kStart);
    app().beginBackgroundTask([&] { expiries.push_back(now() - kStart); });
  });
  driver.enterBackground();
  RunLoop::main().runFor(1000);
  // The inner task begins when no time is left and expires at 180 as well, instead of getting 180
  // seconds of its own. Neither handler ends its task, yet each is called once in the 1000
  // seconds.
  EXPECT_EQ(expiries, (std::vector<double>{180, 180}));
}

// --- Suspension --------------------------------------------------------------------------------

TEST_F(ApplicationObjectTest, SuspendSendsAnActiveAppToTheBackgroundOnTheNextTurn) {
  driver.launch();
  takeLog();
  app().suspend();
  EXPECT_EQ(app().applicationState(), ApplicationState::Active);
  driver.settle();
  EXPECT_EQ(takeLog(), (Log{"willResignActive@active", "N:WillResignActive@active",
                            "didEnterBackground@background", "N:DidEnterBackground@background"}));
  // Counts the calls to suspend() and not the moves to the background, which is why the second
  // call below raises it to 2 without a log entry.
  EXPECT_EQ(app().suspendCount(), 1);
  app().suspend();  // already in the background: counted, nothing else
  driver.settle();
  EXPECT_EQ(takeLog(), Log{});
  EXPECT_EQ(app().suspendCount(), 2);
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

// Counts significant time changes as the app's observers hear them.
class SignificantTimeChangeTest : public testing::ApplicationTest {
 protected:
  // The base goes first because it resets the application. The notification observed here is not
  // among those the fixture logs, so it needs its own observer and counter.
  void SetUp() override {
    ApplicationTest::SetUp();
    observer_ = NotificationCenter::defaultCenter().addObserver(
        kApplicationSignificantTimeChangeNotification, &Application::shared(),
        [this](const Notification&) { ++changes_; });
  }

  const platform::testing::ScopedTimeZone zone_{"UTC"};
  AppDriver driver;
  int changes_ = 0;
  ObserverToken observer_;
};

TEST_F(SignificantTimeChangeTest, MidnightAnotherZoneAnotherDayAndTheDriver) {
  EXPECT_FALSE(driver.significantTimeChange()) << "not running";
  driver.launch();
  driver.becomeActive();
  // kStart is 10:00 UTC: midnight is 14 hours away, and then every 24 hours.
  RunLoop::main().runFor(14 * 3600 - 1);
  // One second short of midnight nothing may have been posted yet. The next second posts the first
  // change, and a further 24 hours the second, so the midnight timer has to be set anew each time.
  EXPECT_EQ(changes_, 0);
  RunLoop::main().runFor(1);
  EXPECT_EQ(changes_, 1);
  RunLoop::main().runFor(24 * 3600);
  EXPECT_EQ(changes_, 2);

  // Back in the same zone and day: nothing.
  driver.resignActive();
  driver.becomeActive();
  EXPECT_EQ(changes_, 2);
  {
    // The virtual time is now 3 June 00:00 UTC, which is 08:00 on the same date in Shanghai. The
    // day is unchanged, so the third change comes from the zone alone, noticed when the app
    // becomes active.
    const platform::testing::ScopedTimeZone travelled("Asia/Shanghai");
    driver.resignActive();
    driver.becomeActive();
    EXPECT_EQ(changes_, 3);
    // The new zone was remembered on the previous activation, so going through the same steps
    // again adds nothing.
    driver.resignActive();
    driver.becomeActive();
    EXPECT_EQ(changes_, 3);
  }
  // The clock set back two days, seen when the app comes to the foreground.
  driver.enterBackground();
  // Moves from 3 June back to 1 June. The Shanghai zone ended with the scope above, so the app
  // returns to both another zone and another day.
  clock_->advance(-2 * 86400);
  driver.enterForeground();
  EXPECT_EQ(changes_, 4) << "the zone changed back and the day: one change";
  EXPECT_TRUE(driver.significantTimeChange());
  EXPECT_EQ(changes_, 5);

  driver.terminate();
  // Three midnights pass here; a timer left over from before termination would raise the count.
  RunLoop::main().runFor(3 * 86400);
  EXPECT_EQ(changes_, 5) << "no timer after termination";
}

}  // namespace
}  // namespace platform::ui
