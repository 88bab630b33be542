// `tidora natter` against the chat app played in process, on a temporary device folder: a
// picture on the general pasteboard's road, a link on the named pasteboards' road, and a device
// without the chat app; each run's message as the chat app read it, its answer, and the user's
// copied text at the end.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "publish/ZNShare/SDK/Natter/NTApi.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicate.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicateTestSupport.h"
#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

namespace tidora::app {
namespace {

class NatterCommandTest : public ::testing::Test {
 protected:
  NatterCommandTest() : profile_(platform::DeviceProfile::current()) { reset(); }
  ~NatterCommandTest() override {
    reset();
    platform::DeviceProfile::setCurrent(profile_);
    NatterApiUtil::resetCachesForTesting();
  }
  static void reset() {
    NTApi::resetForTesting();
    NTCommunicate::resetForTesting();
    NatterApiUtil::resetCachesForTesting();
    platform::Pasteboard::resetForTesting();
    platform::ui::Application::shared().reset();
  }

  struct Run {
    int status;
    std::string out;
    std::string err;
  };
  Run run(const NatterArguments& arguments) {
    reset();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runNatter(arguments);
    Run result{status, ::testing::internal::GetCapturedStdout(),
               ::testing::internal::GetCapturedStderr()};
    platform::DeviceProfile::setCurrent(profile_);
    return result;
  }

  const platform::DeviceProfile profile_;
  const platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir files_;
};

TEST_F(NatterCommandTest, EachRoadCarriesTheMessageTheShareBuilds) {
  const platform::Data jpeg = testing::smallJpeg();
  const std::string picture =
      files_.write("picture.jpg", std::string(jpeg.begin(), jpeg.end())).string();
  NatterArguments onGeneral;
  onGeneral.imagePath = picture;
  onGeneral.title = "Boosted";
  onGeneral.clipboard = "the user's text";
  onGeneral.systemVersion = "7.1.2";
  NatterArguments onNamed;
  onNamed.link = "https://example.test/tidora";
  onNamed.scene = 1;
  onNamed.clipboard = "the user's text";
  onNamed.systemVersion = "6.1";
  NatterArguments timelineWithoutLink;
  timelineWithoutLink.scene = 1;
  timelineWithoutLink.title = "Boosted";
  timelineWithoutLink.clipboard = "the user's text";
  timelineWithoutLink.systemVersion = "7.1.2";
  const std::string makerSite = platform::HostRoles::shared().baseUrl("makersite").value_or("");
  ASSERT_FALSE(makerSite.empty());

  const struct {
    const char* name;
    NatterArguments arguments;
    std::vector<std::string> lines;
  } cases[] = {
      {"picture from version 7",
       onGeneral,
       {"Status: 0 (handed over to the chat app)", "  command = 1010", "  objectType = 2",
        "  scene = 0", "  title = Boosted",
        "  thumbData = ", "  fileData = " + std::to_string(jpeg.size()) + " bytes",
        "Bytes: inside the dictionary under \"fileData\", " + std::to_string(jpeg.size()),
        "Answer: the chat app's send answer, result 0"}},
      {"link before version 7",
       onNamed,
       {"Status: 0 (handed over to the chat app)", "  command = 1010",
        "  mediaUrl = https://example.test/tidora", "  objectType = 7", "  scene = 1",
        "Bytes: none (\"natter_file\" held empty data)",
        "Answer: the chat app's send answer, result 0"}},
      // The timeline always leads somewhere: the maker's site stands in for a missing link.
      {"timeline without a link",
       timelineWithoutLink,
       {"Status: 0 (handed over to the chat app)", "  mediaUrl = " + makerSite, "  objectType = 7",
        "  scene = 1", "Answer: the chat app's send answer, result 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Run result = run(c.arguments);
    EXPECT_EQ(result.status, kExitDone) << result.err << result.out;
    for (const auto& line : c.lines) {
      EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    }
    EXPECT_NE(result.out.find("  appID = nt5d0e3b7a91f2c648"), std::string::npos) << result.out;
    // The user's copied text is back, and is the last word.
    EXPECT_TRUE(result.out.ends_with("general pasteboard: the user's text\n")) << result.out;
  }
}

TEST_F(NatterCommandTest, WithoutTheChatAppNothingIsSentOrWritten) {
  NatterArguments arguments;
  arguments.link = "https://example.test/tidora";
  arguments.notInstalled = true;
  arguments.clipboard = "kept";
  arguments.systemVersion = "7.1.2";
  const Run result = run(arguments);
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_NE(result.out.find("Status: 5 "), std::string::npos) << result.out;
  EXPECT_EQ(result.err,
            "tidora: the message was not sent: the chat app is not installed or does "
            "not take the client's messages\n");
  EXPECT_TRUE(result.out.ends_with("general pasteboard: kept\n")) << result.out;
  EXPECT_FALSE(platform::Pasteboard::withName("natter_data", false));
  EXPECT_FALSE(platform::Pasteboard::withName("natter_file", false));

  // A file that is no picture is not sent as one.
  arguments = {};
  arguments.imagePath = files_.write("notes.txt", "not a picture").string();
  const Run notAPicture = run(arguments);
  EXPECT_EQ(notAPicture.status, kExitFailed);
  EXPECT_NE(notAPicture.err.find("notes.txt cannot be sent: "), std::string::npos)
      << notAPicture.err;
  EXPECT_TRUE(notAPicture.out.empty()) << notAPicture.out;
}

// A pasteboard whose lock another process keeps past the limit is the reason the message was not
// sent, and the line says so, rather than putting it on the chat app's client.
TEST_F(NatterCommandTest, APasteboardLockHeldPastTheLimitIsTheReasonGiven) {
  NatterArguments arguments;
  arguments.link = "https://example.test/tidora";
  arguments.systemVersion = "7.1.2";
  const std::filesystem::path lock =
      platform::Pasteboard::lockFilePath(platform::Pasteboard::kGeneralName);
  ASSERT_TRUE(platform::createDirectories(lock.parent_path()));
  auto holder = platform::LockedFile::open(lock, O_RDWR | O_CREAT);
  ASSERT_TRUE(holder);
  platform::Pasteboard::setLimitsForTesting({.lockWaitSeconds = 0.05});
  const Run result = run(arguments);
  platform::Pasteboard::setLimitsForTesting({});
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(result.err, "tidora: the message was not sent: the pasteboard cannot be written: the "
                        "lock " + lock.string() + " stayed with another holder for 0.05 s\n");
}

// A message the chat app's client would refuse is refused before anything is sent, with the
// reason on one line and the usage status; the limits themselves still pass.
TEST_F(NatterCommandTest, OptionsTheClientWouldRefuseAreRefusedFirst) {
  auto with = [](auto change) {
    NatterArguments arguments;
    arguments.link = "https://example.test/tidora";
    arguments.clipboard = "kept";
    change(arguments);
    return arguments;
  };
  const struct {
    const char* name;
    NatterArguments arguments;
    const char* reason;  // nullptr: sent
  } cases[] = {
      {"a chat without link or picture", with([](NatterArguments& a) { a.link.clear(); }),
       "needs --link URL or --image FILE"},
      {"a title of 513", with([](NatterArguments& a) { a.title = std::string(513, 't'); }),
       "--title is 513 UTF-16 units long; the chat app takes at most 512"},
      // The user typed 257 characters; the client counts each emoji as two units.
      {"a title of 257 emoji", with([](NatterArguments& a) {
         for (int i = 0; i < 257; ++i) a.title += "\xF0\x9F\x98\x80";
       }),
       "--title is 514 UTF-16 units long; the chat app takes at most 512"},
      {"a description of 1,025", with([](NatterArguments& a) { a.text = std::string(1025, 'd'); }),
       "--text is 1025 UTF-16 units long; the chat app takes at most 1024"},
      {"a link of 10,241",
       with([](NatterArguments& a) { a.link = "https://e.test/" + std::string(10226, 'l'); }),
       "--link is 10241 UTF-16 units long; the chat app takes at most 10240"},
      {"a title of 512 and a description of 1,024", with([](NatterArguments& a) {
         a.title = std::string(512, 't');
         a.text = std::string(1024, 'd');
       }),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Run result = run(c.arguments);
    if (c.reason == nullptr) {
      EXPECT_EQ(result.status, kExitDone) << result.err << result.out;
      continue;
    }
    EXPECT_EQ(result.status, kExitUsage);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // Nothing was sent: not even the user's text was copied.
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_FALSE(platform::Pasteboard::withName("natter_data", false));
  }
}

}  // namespace
}  // namespace tidora::app
