// Every command that writes or reads the device folder, run as a user runs it on a device folder
// it cannot use: each says so in one line naming the folder and why, exits 1, and shows, sends
// or keeps nothing, neither where the folder should be nor where a link would lead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ProgramRunTestSupport.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

namespace tidora::app {
namespace {
namespace fs = std::filesystem;
using tidora::testing::ProgramRun;
using tidora::testing::runTidora;

TEST(DeviceFolderCommandsTest, EachCommandThatUsesTheDeviceFolderRefusesOneItCannotUse) {
  const platform::testing::ScopedTempDir dir;
  dir.write("a-file", "not a folder");
  // A device folder that is a link to a sound one, and a device whose Pasteboards folder is a
  // link to a folder outside it.
  dir.makeFolder("elsewhere-device/Pasteboards");
  fs::create_directory_symlink(dir / "elsewhere-device", dir / "linked-device");
  dir.makeFolder("elsewhere-pasteboards");
  dir.makeFolder("device-with-linked-pasteboards");
  fs::create_directory_symlink(dir / "elsewhere-pasteboards",
                               dir / "device-with-linked-pasteboards" / "Pasteboards");
  const fs::path script = dir.write("empty-script.txt", "");
  const struct {
    const char* device;
    const char* why;
  } devices[] = {
      {"a-file", "it is a file"},
      {"linked-device", "it is a symbolic link"},
      {"device-with-linked-pasteboards", "Pasteboards in it is a symbolic link"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"natter", "--link", "https://e.test/"},
      {"share"},
      {"launch", "--script", script.string()},
      {"ads", "page", "http://127.0.0.1:9/ad.html", "--zigzag", "--copy"},
      {"wendle", "status"},
  };
  int run = 0;
  for (const auto& device : devices) {
    for (const auto& command : commands) {
      std::string line;
      for (const std::string& arg : command) line += " " + arg;
      SCOPED_TRACE(line + " on " + device.device);
      const std::string name = "run" + std::to_string(run++);
      tidora::testing::RunPlace place;
      place.unset.push_back("TIDORA_HOSTS");
      const ProgramRun ran =
          runTidora(command, dir / (name + "-home"), dir.makeFolder(name + "-user"),
                    dir / device.device, dir.makeFolder(name + "-outputs"), place);
      EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
      EXPECT_EQ(ran.err, "tidora: the device folder " + (dir / device.device).string() +
                             " (TIDORA_DEVICE_DIR) cannot be used: " + device.why + "\n");
      EXPECT_EQ(ran.out, "") << "shown before the refusal";
    }
  }
  EXPECT_EQ(platform::readFileString(dir / "a-file").value_or(""), "not a folder");
  EXPECT_EQ(platform::listDirectory(dir / "elsewhere-device"),
            std::vector<std::string>{"Pasteboards"});
  EXPECT_TRUE(platform::listDirectory(dir / "elsewhere-device" / "Pasteboards").empty());
  EXPECT_TRUE(platform::listDirectory(dir / "elsewhere-pasteboards").empty());
}

}  // namespace
}  // namespace tidora::app
