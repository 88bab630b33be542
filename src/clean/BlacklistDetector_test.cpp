/*
 * Tests the way from a blacklist to the warning panel. The detector tests build lists in memory
 * and filter them with a fake installed check, then one test runs the real thread, file and main
 * loop path. The panel tests tap icons directly and move the clock with runTo, checking after each
 * step which touches are taken and whether the application still ignores them. Pictures and lists
 * are written to a temporary folder that belongs to the fixture.
 */
#include "src/clean/BlacklistDetector.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "src/clean/BlacklistedAppsView.h"
#include "src/clean/MainWidgetTestSupport.h"

namespace tidora {
namespace {

using platform::Value;
using D = Value::Dictionary;
using A = Value::Array;

// Builds one list entry. A null icon leaves the "icon" key out altogether, which differs from an
// icon of a wrong type; the default "pic" matches the pic.jpg that SetUp writes.
Value entry(const std::string& scm, Value names, Value dangers, Value icon = Value("pic")) {
  D d{{"scm", Value(scm)}, {"appname", std::move(names)}, {"dangerinfo", std::move(dangers)}};
  if (!icon.isNull()) d.emplace("icon", std::move(icon));
  return Value(std::move(d));
}

// Real picture bytes are needed because the detector decodes an icon before it accepts it. If the
// resource cannot be opened this returns an empty string, and the tests that expect pic.jpg fail.
std::string jpegBytes() {
  std::ifstream in(platform::testing::sourcePath("resources/blacklistlocal.bundle/lanternglow.jpg"),
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class BlacklistDetectorTest : public testing::MainWidgetTest {
 protected:
  // The two files differ only in content: both are regular files, but text.jpg fails at the
  // decoding step, so it reaches the last check an icon has to pass.
  void SetUp() override {
    MainWidgetTest::SetUp();
    folder_.write("pic.jpg", jpegBytes());
    folder_.write("text.jpg", "not a picture");
  }
  std::filesystem::path placeholder() const {
    return *platform::Bundle::main().pathForResource("mbAppInfoPlaceholder.png", "");
  }
  // Stands in for the system: a scheme counts as installed when its URL starts with "yes:", so
  // these tests need no registered schemes.
  std::optional<std::vector<BlacklistedApp>> detect(const Value& list,
                                                    const std::string& language = "ja") {
    return detectBlacklistedApps(list, language, folder_.path(),
                                 [](const std::string& url) { return url.starts_with("yes:"); });
  }

  platform::testing::ScopedTempDir folder_;
};

// Each case pairs a name dictionary with a danger dictionary; shown is nullopt where the entry
// must be dropped. In the last case the "ja" name is a number, so the string danger under "ja" is
// passed over too and both texts come from "default".
TEST_F(BlacklistDetectorTest, TextsComeInTheUsersLanguageOrBothFromDefault) {
  struct Case {
    const char* name;
    Value names;
    Value dangers;
    std::optional<std::pair<std::string, std::string>> shown;
  };
  const Case cases[] = {
      {"only default", Value(D{{"default", Value("N")}}), Value(D{{"default", Value("D")}}),
       std::pair<std::string, std::string>{"N", "D"}},
      {"both in ja", Value(D{{"default", Value("N")}, {"ja", Value("n")}}),
       Value(D{{"default", Value("D")}, {"ja", Value("d")}}),
       std::pair<std::string, std::string>{"n", "d"}},
      // A name in the user's language without its danger text would mix two languages.
      {"ja name only", Value(D{{"default", Value("N")}, {"ja", Value("n")}}),
       Value(D{{"default", Value("D")}}), std::pair<std::string, std::string>{"N", "D"}},
      {"neither", Value(D{{"en", Value("N")}}), Value(D{{"default", Value("D")}}), std::nullopt},
      {"ja text of another type", Value(D{{"ja", Value(int64_t{3})}, {"default", Value("N")}}),
       Value(D{{"ja", Value("d")}, {"default", Value("D")}}),
       std::pair<std::string, std::string>{"N", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto apps = detect(Value(A{entry("yes://", c.names, c.dangers)}));
    ASSERT_TRUE(apps);
    if (!c.shown) {
      EXPECT_TRUE(apps->empty());
      continue;
    }
    ASSERT_EQ(apps->size(), 1u);
    EXPECT_EQ((*apps)[0].appName, c.shown->first);
    EXPECT_EQ((*apps)[0].appDangerInfo, c.shown->second);
  }
}

// The good entry stands last, so a scan that stopped at a bad one instead of going on would return
// an empty vector and fail here.
TEST_F(BlacklistDetectorTest, BadEntriesAreSkippedOneByOne) {
  const Value texts(D{{"default", Value("T")}});
  const Value list(A{
      Value("not a dictionary"),
      entry("no://", texts, texts),  // not installed
      Value(D{{"scm", Value(int64_t{1})}, {"appname", texts}, {"dangerinfo", texts}}),
      entry("yes://a", Value("text"), texts),             // appname no dictionary
      entry("yes://b", texts, texts, Value(int64_t{4})),  // icon no string
      entry("yes://c", texts, texts, Value()),            // no icon
      entry("yes://kept", texts, texts),
  });
  auto apps = detect(list);
  ASSERT_TRUE(apps);
  ASSERT_EQ(apps->size(), 1u);
  EXPECT_EQ((*apps)[0].iconPath, folder_.path() / "pic.jpg");
}

// A null, a dictionary and a string give nullopt, while an empty array gives an empty vector: the
// delegate can tell a useless list from one with nothing installed.
TEST_F(BlacklistDetectorTest, ListsThatAreNoArrayGiveNothing) {
  for (const Value& list : {Value(), Value(D{}), Value("x")}) EXPECT_FALSE(detect(list));
  auto empty = detect(Value(A{}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// sub/pic.jpg really exists, so "sub/pic" is turned down for its slash alone and not because the
// file is missing. The app itself stays in the result in each case; only its icon changes.
TEST_F(BlacklistDetectorTest, IconsThatAreNoPlainPictureInTheFolderGetThePlaceholder) {
  const Value texts(D{{"default", Value("T")}});
  folder_.write("sub/pic.jpg", jpegBytes());
  struct Case {
    const char* icon;
    bool own;
  };
  const Case cases[] = {{"pic", true},   {"missing", false}, {"text", false},    {"", false},
                        {"/pic", false}, {"..", false},      {"sub/pic", false}, {"../pic", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    auto apps = detect(Value(A{entry("yes://", texts, texts, Value(c.icon))}));
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 1u);
    EXPECT_EQ((*apps)[0].iconPath,
              c.own ? folder_.path() / (std::string(c.icon) + ".jpg") : placeholder());
  }
}

// Keeps the answers in order of arrival. They are added on the main thread, where the test also
// reads them, so the vector needs no lock.
class Listener : public BlacklistDetectorDelegate {
 public:
  void blacklistAppsDetected(const std::optional<std::vector<BlacklistedApp>>& apps) override {
    EXPECT_TRUE(platform::isMainThread());
    answers.push_back(apps);
  }
  std::vector<std::optional<std::vector<BlacklistedApp>>> answers;
};

// One detector gets a folder with a list, the other a folder that does not exist. Both are
// destroyed at the end of their loop pass, right after run(), so the answers must arrive without
// them.
TEST_F(BlacklistDetectorTest, RunReadsTheFolderOnItsThreadAndAnswersOnTheMainLoop) {
  const Value texts(D{{"default", Value("T")}});
  auto bytes = platform::serializePropertyList(
      Value(A{entry("installedscheme://", texts, texts), entry("otherscheme://", texts, texts)}),
      platform::PlistFormat::Xml);
  ASSERT_TRUE(bytes);
  folder_.write("blacklistlocal.plist", std::string(bytes->begin(), bytes->end()));
  // Only the first of the two schemes is registered, which is why the list that is found must
  // yield exactly one app.
  platform::ui::Application::shared().addInstalledURLScheme("installedscheme");

  // The detectors hold the listener weakly; this pointer keeps it alive until both answers are in.
  auto listener = std::make_shared<Listener>();
  for (const auto& folder : {folder_.path(), folder_.path() / "none"}) {
    BlacklistDetector detector;
    detector.setDelegate(listener);
    detector.setFolderSource([folder] { return folder; });
    detector.run();
  }
  // The answers are posted to the main loop, so the test has to run that loop; merely blocking
  // this thread would keep them from being delivered.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return listener->answers.size() == 2; }, 5));
  // Either thread may finish first.
  int lists = 0;
  // The missing folder answers nullopt and is skipped, so exactly one answer may carry a list,
  // whichever came first.
  for (const auto& answer : listener->answers) {
    if (!answer) continue;
    ++lists;
    ASSERT_EQ(answer->size(), 1u);
  }
  EXPECT_EQ(lists, 1);
}

// ---- The warning panel ----

class BlacklistedAppsViewTest : public testing::MainWidgetTest {
 protected:
  // The icon path leads nowhere, so the panel falls back to its placeholder image; these tests
  // look at layout, state and texts, not at pictures.
  std::shared_ptr<BlacklistedAppsView> make(size_t count) {
    std::vector<BlacklistedApp> apps;
    for (size_t i = 0; i < count; ++i) {
      apps.push_back({"App " + std::to_string(i), "Danger " + std::to_string(i), "/nowhere.jpg"});
    }
    return BlacklistedAppsView::create({{16, 240}, {288, 97}}, std::move(apps));
  }
  bool ignoring() const {
    return platform::ui::Application::shared().isIgnoringInteractionEvents();
  }
};

// With a pitch of 51, three icons make a content width of 153 and put the third at x = 102; tags
// count up from 5678, so icon 1 has 5679. Index 3 is one past the end and gives null.
TEST_F(BlacklistedAppsViewTest, TheStripHoldsOneTaggedIconPerApp) {
  auto view = make(3);
  EXPECT_EQ(view->iconsScrollView()->contentSize().width, 153);
  ASSERT_NE(view->iconButton(1), nullptr);
  EXPECT_EQ(view->iconButton(1)->tag(), 5679);
  EXPECT_EQ(view->iconButton(2)->frame().origin.x, 102);
  EXPECT_EQ(view->iconButton(3), nullptr);
}

// The strip is scrolled by 20, so its visible left edge is x = 20 in content coordinates, and icon
// 2 must move there from 102. The final frame can be read at once, before the clock moves.
TEST_F(BlacklistedAppsViewTest, ATapSlidesTheIconLeftAndShowsItsTextsWithTouchesHeldMeanwhile) {
  auto view = make(3);
  view->iconsScrollView()->setContentOffset({20, 0});
  view->iconButton(2)->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_TRUE(ignoring());
  EXPECT_TRUE(view->iconButton(0)->isHidden());
  EXPECT_FALSE(view->iconButton(2)->isHidden());
  EXPECT_EQ(view->iconButton(2)->frame().origin.x, 20);
  EXPECT_EQ(view->detalLabel()->text(), "App 2");
  EXPECT_EQ(view->iconDangerousInfoLabel()->text(), "Danger 2");
  EXPECT_FALSE(view->pointInside({10, 10}, nullptr));
  // The slide takes 0.5 and the fade that follows 0.3; the 0.01 carries the clock just past the
  // fade's completion.
  runTo(0.5 + 0.3 + 0.01);
  EXPECT_FALSE(ignoring());
  EXPECT_TRUE(view->isAnimationFinished());
  EXPECT_EQ(view->detalLabel()->alpha(), 1);
}

// Both edges of the band belong to it. The x of 400 lies outside the 288 wide panel on purpose,
// since only y decides.
TEST_F(BlacklistedAppsViewTest, TheBandTakesTouchesAndAnExpandedViewCollapsesOnTheNext) {
  auto view = make(3);
  struct Case {
    double y;
    bool taken;
  };
  for (const Case c : {Case{-31, false}, Case{-30, true}, Case{100, true}, Case{101, false}}) {
    EXPECT_EQ(view->pointInside({400, c.y}, nullptr), c.taken) << c.y;
  }
  view->iconButton(0)->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  runTo(1);
  // The touch on the second icon is passed through: the view collapses instead.
  const auto secondIcon = view->iconButton(1)->frame();
  // The strip begins at x = 10 in the panel and icon 1 at 51 within it, so the point is x = 66,
  // inside that icon.
  EXPECT_EQ(view->hitTest({10 + secondIcon.origin.x + 5, 50}, nullptr), nullptr);
  EXPECT_FALSE(view->iconButton(1)->isHidden());
  EXPECT_EQ(view->iconButton(0)->frame().origin.x, 0);
  EXPECT_EQ(view->detalLabel()->alpha(), 0);
  EXPECT_TRUE(ignoring());
  // The tag of the first icon stays set until the collapse ends, so an unchanged 5678 shows that
  // this tap was dropped.
  view->iconButton(1)->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(view->appTag(), 5678) << "no tap while collapsing";
  // The collapse began at 1 and lasts 0.3, so 1.31 is just past its end; the same point then hits
  // the panel again.
  runTo(1.31);
  EXPECT_FALSE(ignoring());
  EXPECT_EQ(view->appTag(), 0);
  EXPECT_NE(view->hitTest({10 + secondIcon.origin.x + 5, 50}, nullptr), nullptr);
}

// The panel dies during the slide, so the delayed step finds no view and has to let touches
// through again by itself.
TEST_F(BlacklistedAppsViewTest, APanelDroppedWhileMovingLeavesTouchesOn) {
  auto view = make(2);
  view->iconButton(1)->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  view.reset();
  runTo(1);
  EXPECT_FALSE(ignoring());
}

}  // namespace
}  // namespace tidora
