#include "app/LaunchScriptRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/ExitCodes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/MessageComposeViewController.h"
#include "platform/ui/PresentedDialog.h"
#include "platform/ui/SoundSink.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/UIAlertView2.h"
#include "publish/ZNCommon/kAppToastView.h"

namespace tidora::app {
namespace {

using platform::ui::Application;
using platform::ui::LocalNotification;

// An app that schedules a reminder two days ahead at launch and pings its host when it leaves.
class ReminderApp : public platform::ui::ApplicationDelegate {
 public:
  explicit ReminderApp(std::string pingUrl) : pingUrl_(std::move(pingUrl)) {}
  bool didFinishLaunchingWithOptions(const platform::ui::LaunchOptions&) override {
    LocalNotification reminder;
    reminder.alertBody = "keep it open";
    reminder.userInfo = platform::Value::Dictionary{{"type", "notify.keep_open_when_charging5Days"}};
    reminder.fireDate = platform::Date{platform::Clock::now().secondsSince1970 + 2 * 86400};
    Application::shared().scheduleLocalNotification(reminder);
    return true;
  }
  void didEnterBackground() override {
    platform::HttpClient::shared().start(platform::HttpRequest::get(pingUrl_),
                                         [this](platform::HttpResponse) { ++pings; });
  }
  void willTerminate() override { terminated = true; }
  int pings = 0;
  bool terminated = false;

 private:
  std::string pingUrl_;
};

// A screen to touch: buttons (one hidden), a faded label, a table of three rows and a title that
// repeats a button's text. "Ask" queues two alerts; "Share" plays a sound, posts a toast and
// shows a sheet.
class TouchApp : public platform::ui::ApplicationDelegate,
                 public platform::ui::TableViewDataSource,
                 public platform::ui::TableViewDelegate,
                 public std::enable_shared_from_this<TouchApp> {
 public:
  bool didFinishLaunchingWithOptions(const platform::ui::LaunchOptions&) override {
    using platform::ui::Rect;
    window_ = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 480));
    addButton("Clean", Rect::make(20, 20, 120, 44), 7, [this] { ++cleanTaps; });
    addButton("Ask", Rect::make(180, 20, 120, 44), 8, [this] { ask(); });
    addButton("Share", Rect::make(20, 320, 120, 44), 9, [this] { share(); });
    addButton("Hidden", Rect::make(180, 320, 120, 44), 10, [this] { ++cleanTaps; })
        ->setHidden(true);
    // A button that stops the app taking touches as the finger comes down, as a settings row
    // does while it acts a moment later.
    auto busy = addButton("Busy", Rect::make(20, 380, 120, 44), 11, [] {});
    busy->addTarget(this, [this](platform::ui::Control&) {
      ++busyTouches;
      Application::shared().beginIgnoringInteractionEvents();
    }, platform::ui::kControlEventTouchDown);
    auto faded = std::make_shared<platform::ui::Label>(Rect::make(180, 380, 120, 30));
    faded->setText("Faded");
    faded->setAlpha(0);
    window_->addSubview(faded);
    auto table = std::make_shared<platform::ui::TableView>(Rect::make(0, 100, 320, 200));
    table->setDataSource(weak_from_this());
    table->setDelegate(weak_from_this());
    window_->addSubview(table);
    // A toolbar whose stock Done item shows its title, as a browser's bar does.
    auto bar = std::make_shared<platform::ui::Toolbar>(Rect::make(0, 250, 320, 44));
    bar->setItems({std::make_shared<platform::ui::BarButtonItem>(
        platform::ui::BarButtonSystemItem::Done,
        [this](platform::ui::BarButtonItem&) { ++doneTaps; })});
    window_->addSubview(bar);
    // A bar's title in front of everything, showing a button's text too.
    auto title = std::make_shared<platform::ui::Label>(Rect::make(0, 440, 320, 40));
    title->setText("Share");
    window_->addSubview(title);
    window_->makeKeyAndVisible();
    return true;
  }

  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 3; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(
      platform::ui::TableView&, const platform::ui::IndexPath& indexPath) override {
    auto cell = std::make_shared<platform::ui::TableViewCell>(
        platform::ui::TableViewCellStyle::Default, "row");
    cell->textLabel()->setText(std::vector<std::string>{"Alpha", "Beta", "Gamma"}[indexPath.row]);
    return cell;
  }
  void didSelectRowAtIndexPath(platform::ui::TableView&,
                               const platform::ui::IndexPath& indexPath) override {
    selectedRows.push_back(indexPath.row);
  }

  int cleanTaps = 0;
  int doneTaps = 0;
  int busyTouches = 0;
  std::vector<int> selectedRows;
  // What the alerts' owner heard: the alert's title and the button tapped.
  std::vector<std::pair<std::string, int>> answers;

 private:
  std::shared_ptr<platform::ui::Button> addButton(const std::string& title,
                                                  const platform::ui::Rect& frame, int tag,
                                                  std::function<void()> action) {
    auto button = std::make_shared<platform::ui::Button>(frame);
    button->setTitle(title, platform::ui::kControlStateNormal);
    button->setTag(tag);
    button->addTarget(this, [action](platform::ui::Control&) { action(); },
                      platform::ui::kControlEventTouchUpInside);
    window_->addSubview(button);
    return button;
  }

  void ask() {
    owner_->setAlertHandler(std::nullopt, AlertView2Callback::ClickedButtonAtIndex,
                            AlertView2Owner::ButtonHandler([this](UIAlertView2& alert, int index) {
                              answers.emplace_back(alert.title(), index);
                            }));
    UIAlertView2::create("Update", "A new version is out", owner_, "Later", {"Update"})->queue();
    UIAlertView2::create("Rate", "Do you like it?", owner_, "No", {"Yes"})->queue();
  }

  void share() {
    platform::ui::SoundSink::shared().playSystemSound(1007);
    kAppToastView::showText("Shared");
    auto sheet = std::make_shared<platform::ui::ActionSheet>(
        "Share with", std::weak_ptr<platform::ui::ActionSheetDelegate>(), "Cancel", std::nullopt,
        std::vector<std::string>{"Mail"});
    sheet->showInView(window_);
  }

  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<AlertView2Owner> owner_ = std::make_shared<AlertView2Owner>();
};

// A screen whose "Text" button presents a message composer with a prefilled body, and whose
// "Warn" button does that and puts an alert over it; the composer's results are written down
// and the composer is dismissed as it finishes, as the app's share does.
class ComposingApp : public platform::ui::ApplicationDelegate,
                     public platform::ui::MessageComposeViewControllerDelegate,
                     public platform::ui::MailComposeViewControllerDelegate,
                     public std::enable_shared_from_this<ComposingApp> {
 public:
  bool didFinishLaunchingWithOptions(const platform::ui::LaunchOptions&) override {
    using platform::ui::Rect;
    window_ = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 568));
    window_->setRootViewController(root_);
    addButton("Text", Rect::make(20, 100, 120, 44), [this] { compose(); });
    addButton("Warn", Rect::make(180, 100, 120, 44), [this] {
      compose();
      auto alert = std::make_shared<platform::ui::ActionSheet>(
          "Low battery", std::weak_ptr<platform::ui::ActionSheetDelegate>(), "OK", std::nullopt);
      alert->showInView(window_);
    });
    addButton("Mail", Rect::make(20, 200, 120, 44), [this] {
      auto composer = platform::ui::MailComposeViewController::create();
      composer->setSubject("Feedback");
      composer->setMailComposeDelegate(weak_from_this());
      root_->presentViewController(composer, false);
    });
    window_->makeKeyAndVisible();
    return true;
  }
  void mailComposeController(platform::ui::MailComposeViewController& controller,
                             platform::ui::MailComposeResult result) override {
    mailResults.push_back(result);
    controller.dismissViewControllerAnimated(false);
  }
  void messageComposeViewController(platform::ui::MessageComposeViewController& controller,
                                    platform::ui::MessageComposeResult result) override {
    results.push_back(result);
    controller.dismissViewControllerAnimated(false);
  }

  std::vector<platform::ui::MessageComposeResult> results;
  std::vector<platform::ui::MailComposeResult> mailResults;

 private:
  void addButton(const std::string& title, const platform::ui::Rect& frame,
                 std::function<void()> action) {
    auto button = std::make_shared<platform::ui::Button>(frame);
    button->setTitle(title, platform::ui::kControlStateNormal);
    button->addTarget(this, [action](platform::ui::Control&) { action(); },
                      platform::ui::kControlEventTouchUpInside);
    root_->view()->addSubview(button);
  }
  void compose() {
    auto composer = platform::ui::MessageComposeViewController::create();
    composer->setBody("Freed 120 MB");
    composer->setMessageComposeDelegate(weak_from_this());
    root_->presentViewController(composer, false);
  }

  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<platform::ui::ViewController> root_ =
      std::make_shared<platform::ui::ViewController>();
};

class LaunchScriptRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.isRunning());
    server_.route("GET", "/ping", [](const platform::FakeRequest&) {
      return platform::FakeResponse::text("", 204);
    });
    Application::shared().reset();
    Application::shared().setDelegate(app_);
    platform::Clock::install(clock_);
  }
  void TearDown() override {
    // Alerts left up (and those queued behind them) would outlive the app that owns them.
    while (!platform::ui::PresentedDialog::visible().empty()) {
      platform::ui::PresentedDialog::visible().back()->dismissWithClickedButtonIndex(0, false);
    }
    Application::shared().reset();
    platform::RunLoop::main().runUntil([] { return false; }, 0);
    platform::Clock::install(nullptr);
  }

  // Plays `script` on a launched app and answers the exit code, with the printed lines,
  // without their times, in `lines`.
  int play(const std::string& script, std::vector<std::string>& lines) {
    auto parsed = parseScript(script);
    const auto& events = std::get<std::vector<ScriptEvent>>(parsed);
    return run([&events](LaunchScriptRunner& runner) { return runner.play(events); }, lines);
  }

  // What a script played on a fresh app that shows the composers left: the app, the exit code,
  // the printed lines and the error output.
  struct ComposingRun {
    std::shared_ptr<ComposingApp> app = std::make_shared<ComposingApp>();
    int code = 0;
    std::vector<std::string> lines;
    std::string err;
    // Whether a printed line is `text`, or the error output holds it.
    bool said(const std::string& text) const {
      return std::find(lines.begin(), lines.end(), text) != lines.end() ||
             err.find(text) != std::string::npos;
    }
  };
  ComposingRun playComposing(const std::string& script) {
    ComposingRun result;
    Application::shared().setDelegate(result.app);
    ::testing::internal::CaptureStderr();
    result.code = play(script, result.lines);
    result.err = ::testing::internal::GetCapturedStderr();
    return result;
  }

  // Launches the app, hands the watching runner to `body` and answers what it answers, with the
  // printed lines as play() gives them.
  int run(const std::function<int(LaunchScriptRunner&)>& body, std::vector<std::string>& lines) {
    ::testing::internal::CaptureStdout();
    int code = 0;
    {
      LaunchScriptRunner runner(driver_, *clock_, [] { return std::string("test screen"); }, "");
      runner.startWatching();
      driver_.launch();
      code = body(runner);
      runner.look();
    }
    std::istringstream out(::testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(out, line);) {
      // "[2026-12-12 20:47:39.7] " before each line.
      EXPECT_EQ(line.substr(0, 1), "[");
      lines.push_back(line.size() > 24 ? line.substr(24) : line);
    }
    return code;
  }

  platform::FakeServer server_;
  std::shared_ptr<ReminderApp> app_ = std::make_shared<ReminderApp>(server_.url("/ping"));
  std::shared_ptr<platform::OffsetClock> clock_ = std::make_shared<platform::OffsetClock>();
  platform::ui::AppDriver driver_;
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool containsStart(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&start](const std::string& line) { return line.starts_with(start); });
}

TEST_F(LaunchScriptRunnerTest, EachEventIsPrintedWithWhatTheAppDidAfterIt) {
  std::vector<std::string> lines;
  const int code = play(
      "background\nwait 0.5\nadvance 1d\nadvance 2d\nnotification open\nterminate\n", lines);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(app_->pings, 1);
  EXPECT_TRUE(contains(lines, "request GET " + server_.url("/ping") + " -> 204"));

  // The order of what the app did around the events (the request's line comes whenever the
  // network thread ends it, so it is left out).
  std::vector<std::string> story;
  for (const auto& line : lines) {
    if (!line.starts_with("request ")) story.push_back(line);
  }
  ASSERT_GE(story.size(), 3u);
  const std::vector<std::string> expected = {
      "the app is active",
      "the window shows the test screen",
      "local notification scheduled for " + story[2].substr(33),
      "> background",
      "the app is in the background",
      "> wait 0.5",
      "> advance 1d",
      "> advance 2d",
      "local notification shown: \"keep it open\" (notify.keep_open_when_charging5Days)",
      "> notification open",
      "the app is active",
      "> terminate",
      "the app is not running",
  };
  EXPECT_EQ(story, expected);
  EXPECT_TRUE(story[2].ends_with(": \"keep it open\" (notify.keep_open_when_charging5Days)"));
}

TEST_F(LaunchScriptRunnerTest, AnEventThatCannotBePlayedStopsTheScriptThere) {
  for (const char* script : {"notification open\nbackground\n", "tap tag 3\nbackground\n"}) {
    SCOPED_TRACE(script);
    SetUp();
    std::vector<std::string> lines;
    EXPECT_EQ(play(script, lines), 1);
    EXPECT_FALSE(contains(lines, "> background"));
    EXPECT_EQ(Application::shared().applicationState(), platform::ui::ApplicationState::Active);
    TearDown();
  }
}

// A tap is a finger's: it finds its view by tag, by the text it shows or by a point, and reaches
// a button's action or a table row's selection through the window.
TEST_F(LaunchScriptRunnerTest, TapsReachButtonsAndTableRowsAsAFingerDoes) {
  struct Case {
    const char* script;
    int cleanTaps;
    std::vector<int> rows;
    const char* touched;  // the start of the line that tells the touch
    int doneTaps;
  };
  const Case cases[] = {
      {"tap tag 7", 1, {}, "touched the Button \"Clean\" at (80, 42)", 0},
      {"tap text Clean", 1, {}, "touched the Button \"Clean\" at (80, 42)", 0},
      {"tap at 80 42", 1, {}, "touched the Button \"Clean\" at (80, 42)", 0},
      {"tap text Beta", 0, {1}, "touched the ", 0},
      {"tap at 160 166", 0, {1}, "touched the ", 0},
      {"tap text Gamma\ntap text Alpha", 0, {2, 0}, "touched the ", 0},
      // A bar's item is found by the title its button shows.
      {"tap text Done", 0, {}, "touched the Button \"Done\"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    SetUp();
    auto app = std::make_shared<TouchApp>();
    Application::shared().setDelegate(app);
    std::vector<std::string> lines;
    EXPECT_EQ(play(c.script, lines), 0);
    EXPECT_EQ(app->cleanTaps, c.cleanTaps);
    EXPECT_EQ(app->selectedRows, c.rows);
    EXPECT_EQ(app->doneTaps, c.doneTaps);
    EXPECT_TRUE(containsStart(lines, c.touched));
    TearDown();
  }
}

// A touch that makes the app stop taking touches as it comes down has its lift cancelled; the
// touch did its work, so the script goes on, and a tap meanwhile is told as ignored.
TEST_F(LaunchScriptRunnerTest, ATouchThatStopsTheAppTakingTouchesStillCounts) {
  auto app = std::make_shared<TouchApp>();
  Application::shared().setDelegate(app);
  std::vector<std::string> lines;
  EXPECT_EQ(play("tap text Busy\ntap text Clean\n", lines), 0);
  EXPECT_EQ(app->busyTouches, 1);
  EXPECT_EQ(app->cleanTaps, 0);
  EXPECT_TRUE(contains(lines, "the app takes no touches until it has acted; the lift is cancelled"));
  EXPECT_TRUE(containsStart(lines, "the touch on the Button \"Clean\" at (80, 42) is ignored"));
}

// A view that is missing, hidden, transparent or off the window is not tapped: the run stops
// there with the reason on the error output, and nothing behind it reacts.
TEST_F(LaunchScriptRunnerTest, ATapOrAnswerThatFindsNothingStopsTheRun) {
  struct Case {
    const char* script;
    const char* reason;
  };
  const Case cases[] = {
      {"tap tag 99", "line 1: no view with tag 99 shows"},
      {"tap tag 10", "no view with tag 10 shows"},  // the hidden button
      {"tap text Hidden", "no shown view has the text \"Hidden\""},
      {"tap text Faded", "no shown view has the text \"Faded\""},
      {"tap text clean", "no shown view has the text \"clean\""},
      {"tap at 400 10", "no view shows at (400, 10)"},
      {"answer OK", "line 1: no alert, sheet, message or mail composer is shown"},
      {"tap text Ask\nanswer OK", "line 2: the alert \"Update\": \"A new version is out\" "
                                  "[Later] [Update] has no button \"OK\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    SetUp();
    auto app = std::make_shared<TouchApp>();
    Application::shared().setDelegate(app);
    std::vector<std::string> lines;
    ::testing::internal::CaptureStderr();
    const int code = play(std::string(c.script) + "\nbackground\n", lines);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_FALSE(contains(lines, "> background"));
    EXPECT_EQ(app->cleanTaps, 0);
    EXPECT_TRUE(app->answers.empty());
    TearDown();
  }
}

// `wait for` goes on once a finger can reach the view: not while it is hidden, covered by a
// view in front, still drawn under a page sliding away, or the app takes no touches, and the run
// stops when that lasts past its limit.
TEST_F(LaunchScriptRunnerTest, WaitForGoesOnOnceAFingerCanReachTheView) {
  struct Case {
    const char* name;
    // Done to the launched app's window before the wait, and a moment after it started.
    std::function<void(platform::ui::Window&)> before;
    std::function<void(platform::ui::Window&)> later;
    const char* line;  // "wait for ..." as the script gives it
    // When the wait went on, the screen no longer draws anything over the view.
    std::function<bool()> clear = [] { return true; };
  };
  const auto cover = std::make_shared<platform::ui::View>(platform::ui::Rect::make(0, 0, 320, 480));
  // A page over the screen that goes as the share page goes: at once for touches (moved aside and
  // transparent), while the screen still shows it sliding and fading away. Each run has its own.
  std::shared_ptr<platform::ui::View> page;
  const auto slideAway = [&](platform::ui::Window&) {
    platform::ui::ViewAnimation::animateWithDuration(
        0.6,
        [&] {
          page->setFrame(platform::ui::Rect::make(320, 0, 320, 480));
          page->setAlpha(0);
        },
        [page](bool) { page->removeFromSuperview(); });
  };
  const Case cases[] = {
      {"hidden, then shown", [](platform::ui::Window&) {},
       [](platform::ui::Window& window) { window.viewWithTag(10)->setHidden(false); },
       "wait for tag 10"},
      {"covered, then uncovered", [&](platform::ui::Window& window) { window.addSubview(cover); },
       [&](platform::ui::Window&) { cover->removeFromSuperview(); }, "wait for text Clean"},
      {"no touches taken, then taken",
       [](platform::ui::Window&) { Application::shared().beginIgnoringInteractionEvents(); },
       [](platform::ui::Window&) { Application::shared().endIgnoringInteractionEvents(); },
       "wait for text Ask"},
      {"under a page that slides away",
       [&](platform::ui::Window& window) {
         page = std::make_shared<platform::ui::View>(platform::ui::Rect::make(0, 0, 320, 480));
         page->setBackgroundColor(platform::ui::Color::white());
         window.addSubview(page);
       },
       slideAway, "wait for text Clean",
       [&] { return platform::ui::presentationAlpha(*page) < 0.01 || !page->superview(); }},
  };
  for (const Case& c : cases) {
    for (const bool changes : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.name << (changes ? "" : ", never changed"));
      SetUp();
      auto app = std::make_shared<TouchApp>();
      Application::shared().setDelegate(app);
      auto parsed = parseScript(std::string(c.line) + "\nresign\n");
      auto events = std::get<std::vector<ScriptEvent>>(parsed);
      // Long enough for the change posted below, short for a view that never shows.
      events[0].seconds = changes ? kWaitForLimitSeconds : 0.5;
      std::vector<std::string> lines;
      ::testing::internal::CaptureStderr();
      const int code = run(
          [&](LaunchScriptRunner& runner) {
            const auto window = platform::ui::Window::keyWindow();
            c.before(*window);
            if (changes) {
              platform::RunLoop::main().postAfter(this, 0.2, [&] { c.later(*window); });
            }
            return runner.play(events);
          },
          lines);
      const std::string err = ::testing::internal::GetCapturedStderr();
      platform::RunLoop::main().cancel(this);
      if (changes) {
        EXPECT_EQ(code, 0) << err;
        EXPECT_TRUE(contains(lines, "> resign"));
        EXPECT_TRUE(c.clear());
      } else {
        EXPECT_EQ(code, 1);
        EXPECT_NE(err.find("line 1: no view with "), std::string::npos) << err;
        EXPECT_FALSE(contains(lines, "> resign"));
        c.later(*platform::ui::Window::keyWindow());
      }
      TearDown();
    }
  }
}

// Alerts and sheets are printed as they come and go, with the sounds and toasts the app makes;
// an answer goes to the alert on top, and a queued alert comes up once the one before it is
// answered.
TEST_F(LaunchScriptRunnerTest, DialogsSoundsAndToastsArePrintedAndQueuedAlertsAnswered) {
  auto app = std::make_shared<TouchApp>();
  Application::shared().setDelegate(app);
  kAppToastView::setShowTime(0.1);
  std::vector<std::string> lines;
  const int code = play(
      "tap text Share\nwait 0.3\nanswer Mail\ntap tag 8\nanswer Later\nanswer Yes\n", lines);
  EXPECT_EQ(code, 0);
  const std::vector<std::pair<std::string, int>> heard = {{"Update", 0}, {"Rate", 1}};
  EXPECT_EQ(app->answers, heard);
  EXPECT_TRUE(contains(lines, "toast: \"Shared\""));

  // The toast comes up from its own thread whenever the loop lets it: left out of the order.
  std::vector<std::string> story;
  for (const auto& line : lines) {
    if (!line.starts_with("toast:")) story.push_back(line);
  }
  const std::vector<std::string> expected = {
      "the app is active",
      "the window shows the test screen",
      "> tap text Share",
      "touched the Button \"Share\" at (80, 342)",
      "sheet \"Share with\" [Mail] [Cancel] shown",
      "system sound 1007 played",
      "> wait 0.3",
      "> answer Mail",
      "sheet \"Share with\" answered \"Mail\"",
      "> tap tag 8",
      "touched the Button \"Ask\" at (240, 42)",
      "alert \"Update\": \"A new version is out\" [Later] [Update] shown",
      "> answer Later",
      "alert \"Update\" answered \"Later\"",
      "alert \"Rate\": \"Do you like it?\" [No] [Yes] shown",
      "> answer Yes",
      "alert \"Rate\" answered \"Yes\"",
  };
  EXPECT_EQ(story, expected);
  // The toast's thread ends before the app goes.
  EXPECT_TRUE(platform::RunLoop::main().runUntil(
      [] { return kAppToastView::sharedeInstance().isIdle(); }, 5));
}

// Toasts the last step queued come up before the script ends, each told in one line however
// many lines its text has, as the shares' results do.
TEST_F(LaunchScriptRunnerTest, TheLastStepsToastsAreEachToldInOneLine) {
  auto app = std::make_shared<TouchApp>();
  Application::shared().setDelegate(app);
  std::vector<std::string> lines;
  const int code = run(
      [](LaunchScriptRunner& runner) {
        // Two shares' results at the end of a script, the second waiting behind the first.
        kAppToastView::showText("微博\n分享成功");
        kAppToastView::showText("鹏农空间\n分享成功");
        return runner.play(std::get<std::vector<ScriptEvent>>(parseScript("wait 0.1\n")));
      },
      lines);
  EXPECT_EQ(code, 0);
  std::vector<std::string> toasts;
  for (const auto& line : lines) {
    if (line.starts_with("toast:") || line.starts_with("分享")) toasts.push_back(line);
  }
  EXPECT_EQ(toasts, (std::vector<std::string>{"toast: \"微博\\n分享成功\"",
                                              "toast: \"鹏农空间\\n分享成功\""}));
  EXPECT_TRUE(platform::RunLoop::main().runUntil(
      [] { return kAppToastView::sharedeInstance().isIdle(); }, 30));
}

// A composer is answered by the title of one of its two buttons, as alerts are; an alert over it
// takes the answer first, and a title the composer lacks stops the run.
TEST_F(LaunchScriptRunnerTest, AMessageComposerIsAnsweredByItsButtonsTitle) {
  using platform::ui::MessageComposeResult;
  struct Case {
    const char* script;
    int code;
    std::vector<MessageComposeResult> results;
    const char* said;  // a line printed, or the reason on the error output
  };
  const Case cases[] = {
      {"tap text Text\nanswer Send\n", 0, {MessageComposeResult::Sent},
       "message composer answered \"Send\""},
      {"tap text Text\nanswer Cancel\n", 0, {MessageComposeResult::Cancelled},
       "message composer shown: \"Freed 120 MB\""},
      {"tap text Text\nanswer Send\nanswer Send\n", 1, {MessageComposeResult::Sent},
       "line 3: no alert, sheet, message or mail composer is shown"},
      {"tap text Text\nanswer OK\n", 1, {},
       "line 2: the message composer has no button \"OK\" (only \"Cancel\" and \"Send\")"},
      {"tap text Warn\nanswer Send\n", 1, {}, "has no button \"Send\""},
      {"tap text Warn\nanswer OK\nanswer Send\n", 0, {MessageComposeResult::Sent},
       "sheet \"Low battery\" answered \"OK\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    SetUp();
    const ComposingRun run = playComposing(c.script);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.app->results, c.results);
    EXPECT_TRUE(run.said(c.said)) << run.err;
    // A composer left up goes with the app.
    for (const auto& composer : platform::ui::MessageComposeViewController::visibleComposers()) {
      composer->finish(MessageComposeResult::Cancelled);
    }
    TearDown();
  }
}

// A mail composer takes the answer by its three titles, and the run says it was shown by its
// subject; a title it lacks stops the run and names the three.
TEST_F(LaunchScriptRunnerTest, AMailComposerIsAnsweredByItsButtonsTitle) {
  using platform::ui::MailComposeResult;
  struct Case {
    const char* script;
    int code;
    std::vector<MailComposeResult> results;
    const char* said;
  };
  const Case cases[] = {
      {"tap text Mail\nanswer Send\n", 0, {MailComposeResult::Sent},
       "mail composer answered \"Send\""},
      {"tap text Mail\nanswer Save Draft\n", 0, {MailComposeResult::Saved},
       "mail composer shown: \"Feedback\""},
      {"tap text Mail\nanswer Cancel\nanswer Cancel\n", 1, {MailComposeResult::Cancelled},
       "line 3: no alert, sheet, message or mail composer is shown"},
      {"tap text Mail\nanswer OK\n", 1, {},
       "line 2: the mail composer has no button \"OK\" (only \"Cancel\", \"Save Draft\" and "
       "\"Send\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    SetUp();
    const ComposingRun run = playComposing(c.script);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.app->mailResults, c.results);
    EXPECT_TRUE(run.app->results.empty());
    EXPECT_TRUE(run.said(c.said)) << run.err;
    for (const auto& composer : platform::ui::MailComposeViewController::visibleComposers()) {
      composer->finish(MailComposeResult::Cancelled);
    }
    TearDown();
  }
}

// Without a script the app runs until the process is told to stop, then ends as the system ends
// it; the signals' own handling is back afterwards.
TEST_F(LaunchScriptRunnerTest, AStopSignalEndsThePlainRunAsTheSystemWould) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    SetUp();
    app_->terminated = false;
    std::vector<std::string> lines;
    const int got = run(
        [signal](LaunchScriptRunner& runner) {
          platform::performAfterDelay(nullptr, 0.2, [signal] { std::raise(signal); });
          return runner.runUntilSignal();
        },
        lines);
    EXPECT_EQ(got, signal);
    EXPECT_TRUE(app_->terminated);
    EXPECT_FALSE(Application::shared().isRunning());
    const std::string said =
        std::string(signal == SIGTERM ? "SIGTERM" : "SIGINT") + ": the system ends the app";
    const auto end = std::find(lines.begin(), lines.end(), said);
    ASSERT_NE(end, lines.end());
    EXPECT_TRUE(std::find(end, lines.end(), "the app is not running") != lines.end());
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    TearDown();
  }
}


// A signal during a script stops it at the event under way (a wait ends at once) and ends the app
// as the plain run's signal does; the answer is the stop's, with the line for the caller's
// account, and the signals' own handling is back afterwards.
TEST_F(LaunchScriptRunnerTest, AStopSignalDuringAScriptEndsTheAppAtTheEventUnderWay) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    SetUp();
    app_->terminated = false;
    std::vector<std::string> lines;
    auto parsed = parseScript("wait 0.2\nwait 600\nbackground\n");
    const auto& events = std::get<std::vector<ScriptEvent>>(parsed);
    ::testing::internal::CaptureStderr();
    int stoppedBy = 0;
    std::string place;
    const int code = run(
        [signal, &events, &stoppedBy, &place](LaunchScriptRunner& runner) {
          platform::performAfterDelay(nullptr, 0.5, [signal] { std::raise(signal); });
          const int answer = runner.play(events);
          stoppedBy = runner.stopSignal();
          place = runner.stopPlace();
          return answer;
        },
        lines);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kExitStopped);
    EXPECT_EQ(stoppedBy, signal);
    EXPECT_EQ(place, "at line 2 (wait 600)");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(app_->terminated);
    EXPECT_FALSE(Application::shared().isRunning());
    const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
    const auto end = std::find(lines.begin(), lines.end(), name + ": the system ends the app");
    ASSERT_NE(end, lines.end());
    EXPECT_TRUE(std::find(lines.begin(), end, "> wait 600") != end);
    EXPECT_TRUE(std::find(end, lines.end(), "the app is not running") != lines.end());
    EXPECT_FALSE(contains(lines, "> background"));
    EXPECT_EQ(app_->pings, 0);
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    TearDown();
  }
}

}  // namespace
}  // namespace tidora::app
