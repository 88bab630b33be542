// The two chat-app shares against the chat app played in process: what the chat app reads for
// each scene, the statuses for a missing chat app and a refused message, and the message each
// payload makes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "publish/ZNShare/SDK/Natter/NTApi.h"
#include "publish/ZNShare/SDK/Natter/NTBaseReq.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicate.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicateTestSupport.h"
#include "publish/ZNShare/ZNShareNatterFriendOperation.h"
#include "publish/ZNShare/ZNShareNatterOperation.h"
#include "tools/peers/NatterPeer.h"

namespace tidora {
namespace {

using platform::Value;

// launch() registers this id with NTApi. The unregistered row of the status test leaves that step
// out on purpose.
constexpr char kChatShareAppId[] = "nt5d0e3b7a91f2c648";
// Stands in for the "makersite" role during each test, and is the link expected when a timeline
// share has an empty url.
constexpr char kMakerSite[] = "http://maker.example.test";

// The app as the chat app's answers reach it.
class ChatShareApp : public platform::ui::ApplicationDelegate, public NTApiDelegate {
 public:
  // The chat app answers by opening a URL in this app. The delegate passes it on to NTApi, with
  // itself as the NTApiDelegate whose methods it leaves as inherited, so an answer is taken in but
  // not recorded here.
  bool openURL(const std::string& url, const std::string&, const Value&) override {
    return NTApi::handleOpenURL(url, this);
  }
};

// Gives each test fresh chat-app state and a captured system log. The members are constructed
// before the constructor's body runs and destroyed after the destructor's, so the log sink and the
// final reset() always find them alive.
class NatterOperationTest : public ::testing::Test {
 protected:
  NatterOperationTest() {
    reset();
    // reset() does not name HostRoles, so this override has to hold through the resets between
    // table rows. The destructor clears it separately.
    platform::HostRoles::shared().setOverride("makersite", kMakerSite);
    // The sink writes into logged_ through `this`, so the destructor must put the former sink back
    // before the members go away. A line logged later would otherwise reach a dead vector.
    previousSink_ =
        platform::SystemLog::setSink([this](std::string_view line) { logged_.emplace_back(line); });
  }
  ~NatterOperationTest() override {
    platform::SystemLog::setSink(previousSink_);
    platform::HostRoles::shared().clearOverride("makersite");
    reset();
  }
  // This state belongs to the process, not to the fixture. gtest builds one fixture per test and
  // not per table row, so the loops call this again to keep a registration or an old message from
  // reaching the next row.
  static void reset() {
    NTApi::resetForTesting();
    NTCommunicate::resetForTesting();
    platform::Pasteboard::resetForTesting();
    platform::ui::Application::shared().reset();
  }

  // Needed again after each reset(). The tests call it once the peer exists, and the delegate is
  // set before the launch so that the chat app's answer has somewhere to go.
  void launch() {
    platform::ui::Application::shared().setDelegate(app_);
    driver_.launch();
    NTApi::registerApp(std::string(kChatShareAppId));
  }

  const platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000};
  const testing::ScopedSystemVersion system_{"7.1.2"};
  std::shared_ptr<ChatShareApp> app_ = std::make_shared<ChatShareApp>();
  platform::ui::AppDriver driver_{platform::ui::Application::shared()};
  platform::SystemLog::Sink previousSink_;
  // Lines in the order they were logged. reset() leaves them alone, so a loop that compares the
  // whole vector has to clear it for each row.
  std::vector<std::string> logged_;
};

// Follows a share from end to end: the status comes inside shareWithData, then the loop runs until
// the peer has read the message, and runs again until the peer has answered it.
TEST_F(NatterOperationTest, EachSceneReachesTheChatAppAndReportsZero) {
  struct Case {
    std::shared_ptr<ZNShareOperation> operation;
    const char* scene;
    const char* url;
    const char* link;
  };
  const Case cases[] = {
      {ZNShareNatterOperation::create(), "0", "http://app.example.test/x",
       "http://app.example.test/x"},
      {ZNShareNatterFriendOperation::create(), "1", "http://app.example.test/y",
       "http://app.example.test/y"},
      // The timeline gets the maker's site for a payload without a link.
      {ZNShareNatterFriendOperation::create(), "1", "", kMakerSite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    reset();
    // A new peer for each row starts with no messages, so messages()[0] below is this row's
    // message.
    platform::NatterPeer peer(driver_, {});
    launch();
    std::vector<int> statuses;
    const auto tag = std::make_shared<int>(11);
    std::shared_ptr<void> heardTag;
    c.operation->shareWithData(
        ZNShareData::dataWithTitle("Boosted", "120 MB freed", c.url), nullptr,
        [&](int status, const std::shared_ptr<void>& given) {
          statuses.push_back(status);
          heardTag = given;
        },
        tag);
    // The answer only says the message was handed over: it comes inside the share's call.
    EXPECT_EQ(statuses, std::vector<int>{0});
    // shared_ptr equality compares addresses, so this proves that the very same tag came back and
    // not an equal copy.
    EXPECT_EQ(heardTag, tag);
    // The message is read only while the main loop runs. The assertion stops the test after at
    // most 5 seconds of loop time, because the next line indexes the first message.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !peer.messages().empty(); }, 5));
    const Value::Dictionary& read = peer.messages()[0].dictionary;
    // The chat app reads the scene as text, so the expected values are "0" and "1" although the
    // operations use integers.
    EXPECT_EQ(read.at("scene"), Value(c.scene));
    EXPECT_EQ(read.at("objectType"), Value("7"));
    EXPECT_EQ(read.at("title"), Value("Boosted"));
    EXPECT_EQ(read.at("description"), Value("120 MB freed"));
    EXPECT_EQ(read.at("mediaUrl"), Value(c.link));
    EXPECT_TRUE(logged_.empty());
    // Lets the chat app's answer come in before the peer leaves scope and the next row resets
    // everything.
    platform::RunLoop::main().runUntil([&] { return peer.answers() == 1; }, 5);
  }
}

// The first three rows fail the check for a usable chat app and give 5 with one log line. The last
// three pass that check, are refused by the client and give 2 with no log line.
TEST_F(NatterOperationTest, AMissingChatAppGivesFiveAndARefusedMessageTwo) {
  struct Case {
    const char* label;
    bool natterFriend;
    bool installed;
    bool registered;
    bool tooLongTitle;
    const char* url;
    int status;
    // Null expects that nothing at all was logged.
    const char* log;
  };
  const Case cases[] = {
      {"natter missing", false, false, true, false, "http://a.test", 5, "natter is not installed!"},
      {"timeline missing", true, false, true, false, "http://a.test", 5,
       "natter is not installed or not support post to timeline!"},
      // Without its registration the app cannot name itself to the chat app.
      {"natter unregistered", false, true, false, false, "http://a.test", 5,
       "natter is not installed!"},
      {"natter refused", false, true, true, true, "http://a.test", 2, nullptr},
      {"timeline refused", true, true, true, true, "http://a.test", 2, nullptr},
      // A chat message whose link is empty carries nothing the client accepts.
      {"natter without any link", false, true, true, false, "", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reset();
    logged_.clear();
    platform::NatterPeer peer(driver_, {.installed = c.installed});
    // The steps of launch() are spelled out here because a row must be able to skip the
    // registration.
    platform::ui::Application::shared().setDelegate(app_);
    driver_.launch();
    if (c.registered) NTApi::registerApp(std::string(kChatShareAppId));
    std::shared_ptr<ZNShareOperation> operation;
    if (c.natterFriend) {
      operation = ZNShareNatterFriendOperation::create();
    } else {
      operation = ZNShareNatterOperation::create();
    }
    std::vector<int> statuses;
    // The client refuses a title of 513 characters. The chat app is installed and registered in
    // those rows, so only the refusal can explain the 2.
    const std::string title = c.tooLongTitle ? std::string(513, 't') : "Boosted";
    operation->shareWithData(
        ZNShareData::dataWithTitle(title, "x", c.url), nullptr,
        [&](int status, const std::shared_ptr<void>&) { statuses.push_back(status); }, nullptr);
    EXPECT_EQ(statuses, std::vector<int>{c.status});
    EXPECT_EQ(logged_, c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{});
    // A failed share must not leave the app, so no URL may have been opened for either status.
    EXPECT_TRUE(platform::ui::Application::shared().openedURLs().empty());
    // Gives a message sent by mistake time to reach the peer. Without this wait the next check
    // would hold simply because nothing had run yet.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_TRUE(peer.messages().empty());
  }
}

// The null callback becomes an empty std::function, which throws std::bad_function_call when
// called. The log line shows that the path to status 5 was really taken.
TEST_F(NatterOperationTest, NoCallbackIsNoProblem) {
  platform::NatterPeer peer(driver_, {.installed = false});
  launch();
  ZNShareNatterOperation::create()->shareWithData(ZNShareData(), nullptr, nullptr, nullptr);
  EXPECT_EQ(logged_, std::vector<std::string>{"natter is not installed!"});
}

// A square of one colour. The side is widened to size_t before the multiplication, so side 4 asks
// for a vector of 16 pixels.
std::shared_ptr<platform::ui::Image> chatSharePicture(int side, uint32_t colour) {
  return platform::ui::Image::withPixels(
      side, side, std::vector<uint32_t>(static_cast<size_t>(side) * side, colour));
}

// Building a request needs no chat app, no launch and no registration, so this test does without
// the fixture.
TEST(NatterOperationMessage, MediaObjectLinkAndThumbnailFollowThePayload) {
  // The two pictures differ in size and colour, so their JPEG bytes tell which one became the
  // thumbnail.
  const auto thumb = chatSharePicture(4, 0xFF102030u);
  const auto image = chatSharePicture(6, 0xFF405060u);
  const platform::Data bytes = testing::smallJpeg();
  struct Case {
    const char* label;
    platform::Data imageData;
    std::string url;
    std::string official;
    bool useOfficial;
    std::shared_ptr<platform::ui::Image> thumbImage;
    std::shared_ptr<platform::ui::Image> image;
    // The app-extend link; nullopt expects the picture's bytes instead.
    std::optional<std::string> link;
    // The picture whose JPEG must be the thumbnail; null expects a message without one.
    std::shared_ptr<platform::ui::Image> thumbnailFrom;
  };
  // The last two rows differ only in useOfficial. With both links empty, false gives "FALLBACK"
  // but true gives the empty string, so the scene's own link is no fallback for the official site.
  const Case cases[] = {
      {"bytes win over links", bytes, "http://u", "http://o", true, thumb, image, std::nullopt,
       thumb},
      {"empty bytes count as none", platform::Data(), "http://u", "", false, nullptr, image,
       "http://u", image},
      {"official site", {}, "http://u", "http://o", true, nullptr, nullptr, "http://o", nullptr},
      {"official site missing falls back to url",
       {},
       "http://u",
       "",
       true,
       nullptr,
       nullptr,
       "http://u",
       nullptr},
      {"nothing: the scene's own link", {}, "", "", false, nullptr, nullptr, "FALLBACK", nullptr},
      {"official wanted, nothing at all", {}, "", "", true, nullptr, nullptr, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ZNShareData data = ZNShareData::dataWithTitle("T", "B", c.url);
    data.imageData = c.imageData;
    data.urlOfficialWebSite = c.official;
    data.useNTOfficialWebSiteURL = c.useOfficial;
    data.thumbImage = c.thumbImage;
    data.image = c.image;
    // Scene 1 differs from this class's own kScene of 0, which shows that the argument decides the
    // scene.
    const auto request = ZNShareNatterOperation::messageRequest(data, 1, "FALLBACK");
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->bText());
    EXPECT_EQ(request->scene(), 1);
    const auto& message = request->message();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->title(), "T");
    EXPECT_EQ(message->description(), "B");
    if (c.link) {
      const auto extend = std::dynamic_pointer_cast<NTAppExtendObject>(message->mediaObject());
      ASSERT_TRUE(extend);
      EXPECT_EQ(extend->url(), c.link);
    } else {
      const auto picture = std::dynamic_pointer_cast<NTImageObject>(message->mediaObject());
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->imageData(), c.imageData);
    }
    if (c.thumbnailFrom) {
      // The bytes are compared exactly, so 0.6 has to equal the JPEG quality messageRequest uses.
      EXPECT_EQ(message->thumbData(), c.thumbnailFrom->jpegData(0.6));
    } else {
      EXPECT_FALSE(message->thumbData());
    }
  }
  // A payload without texts sends a message without them.
  const auto bare = ZNShareNatterOperation::messageRequest(ZNShareData(), 0, "");
  // The texts must be unset here, which is not the same as being set to empty strings.
  EXPECT_FALSE(bare->message()->title());
  EXPECT_FALSE(bare->message()->description());
}

}  // namespace
}  // namespace tidora
