// `tidora natter` against the chat app played in process, on a temporary device folder: a
// picture on the general pasteboard's road, a link on the named pasteboards' road, and a device
// without the chat app; each run's message as the chat app read it, its answer, and the user's
// copied text at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/DeviceFront.h"
#include "app/ExitCodes.h"
#include "app/ProgramRunTestSupport.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "publish/ZNShare/SDK/Natter/NTApi.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicate.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicateData.h"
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
  EXPECT_EQ(result.err,
            "tidora: the message was not sent: the pasteboard cannot be written: the "
            "lock " +
                lock.string() + " stayed with another holder for 0.05 s\n");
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

// A picture past what the chat app's client takes (its bytes, or its thumbnail, the picture made a
// JPEG) is refused before anything is sent, the line naming the file and the bound; a picture of
// exactly the largest size the client takes goes through the pasteboards to the chat app.
TEST_F(NatterCommandTest, APictureTheClientWouldRefuseIsSaidWithItsBound) {
  const platform::Data png =
      platform::ui::Image::withPixels(8, 8, std::vector<uint32_t>(64, 0xff336699u))->pngData();
  // A PNG followed by other bytes, up to `size`: the picture reads, and the file is that large
  // (sparse: the disk holds only the PNG).
  const auto paddedTo = [&](const std::string& name, uint64_t size) {
    const std::filesystem::path path = files_.write(name, std::string(png.begin(), png.end()));
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path.string();
  };
  // Noise: its JPEG hardly shrinks.
  std::vector<uint32_t> noise(400 * 400);
  uint32_t seed = 1;
  for (uint32_t& pixel : noise) {
    seed = seed * 1664525u + 1013904223u;
    pixel = 0xff000000u | (seed >> 8);
  }
  const platform::Data noisy = platform::ui::Image::withPixels(400, 400, noise)->pngData();
  const struct {
    const char* name;
    std::string path;
    std::string said;  // "": sent
  } cases[] = {
      {"bytes past the bound", paddedTo("large.png", NTCommunicateData::kMaxFileDataSize + 1),
       "large.png cannot be sent: it holds 10485761 bytes; the chat app's client takes a picture "
       "of at most 10485760\n"},
      {"a thumbnail past the bound",
       files_.write("noise.png", std::string(noisy.begin(), noisy.end())).string(),
       "noise.png cannot be sent: its thumbnail (the picture as a JPEG) holds "},
      {"bytes at the bound", paddedTo("largest.png", NTCommunicateData::kMaxFileDataSize), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NatterArguments arguments;
    arguments.imagePath = c.path;
    arguments.clipboard = "kept";
    arguments.systemVersion = "7.1.2";
    const Run result = run(arguments);
    if (c.said.empty()) {
      EXPECT_EQ(result.status, kExitDone) << result.err;
      EXPECT_NE(result.out.find("  fileData = 10485760 bytes"), std::string::npos) << result.out;
      continue;
    }
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_TRUE(result.err.starts_with("tidora: " + files_.path().string() + "/" + c.said))
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

// A run waits while another run's exchange holds the device, says so, and gives up at its limit
// with a line naming the lock, having sent and copied nothing.
TEST_F(NatterCommandTest, ARunWaitsForTheDeviceWithinALimitAndNamesTheLock) {
  ASSERT_TRUE(platform::Pasteboard::general()->setString("the user's text"));
  const auto holder = platform::DeviceFolder::takeFront(0, nullptr);
  ASSERT_TRUE(holder);
  const std::string lock =
      (platform::Sandbox::deviceFolder() / platform::DeviceFolder::kFrontLock).string();
  setFrontWaitForTesting({.limitSeconds = 0.2, .noticeSeconds = 0});
  NatterArguments arguments;
  arguments.link = "https://example.test/tidora";
  arguments.clipboard = "another text";
  const Run result = run(arguments);
  setFrontWaitForTesting({});
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(result.out, "Waiting for the device: another run's exchange with the chat app holds " +
                            lock + " (it gives up after 0.2 s)\n");
  EXPECT_EQ(result.err,
            "tidora: another run's exchange with the chat app holds the device: the lock " + lock +
                " stayed with another holder for 0.2 s\n");
  EXPECT_EQ(platform::Pasteboard::general()->string(), "the user's text");
  EXPECT_FALSE(platform::Pasteboard::withName("natter_register", false));
}

// Runs started together on one device folder (programs of their own, as users start them) take
// turns: each sends its message, has it read and gets back the text it copied, on either road,
// and the general pasteboard ends with the user's text alone.
TEST_F(NatterCommandTest, RunsStartedTogetherOnOneDeviceTakeTurns) {
  const std::filesystem::path device = platform::Sandbox::deviceFolder();
  constexpr int kRuns = 6;
  std::vector<pid_t> children;
  std::vector<std::string> texts;
  for (int i = 0; i < kRuns; ++i) {
    texts.push_back("text of run " + std::to_string(i));
    const std::filesystem::path outputs = files_.makeFolder("run" + std::to_string(i));
    tidora::testing::RunPlace place;
    place.unset.push_back("TIDORA_HOSTS");
    children.push_back(tidora::testing::startTidora(
        {"natter", "--link", "https://example.test/tidora", "--clipboard", texts.back(),
         "--system-version", i % 2 ? "6.1" : "7.1.2"},
        outputs / "home", outputs, device, outputs, place));
    ASSERT_GT(children.back(), 0);
  }
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(texts[i]);
    int status = 0;
    ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
    const std::filesystem::path outputs = files_.path() / ("run" + std::to_string(i));
    const std::string out = platform::readFileString(outputs / "out").value_or("");
    const std::string err = platform::readFileString(outputs / "err").value_or("");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitDone) << out << err;
    EXPECT_NE(out.find("Answer: the chat app's send answer, result 0"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("general pasteboard: " + texts[i] + "\n")) << out;
  }
  platform::Pasteboard::resetForTesting();
  const std::vector<platform::Pasteboard::Item> items = platform::Pasteboard::general()->items();
  ASSERT_EQ(items.size(), 1u);
  const std::optional<std::string> left = platform::Pasteboard::general()->string();
  EXPECT_NE(std::find(texts.begin(), texts.end(), left.value_or("")), texts.end())
      << left.value_or("(no text)");
}

}  // namespace
}  // namespace tidora::app
