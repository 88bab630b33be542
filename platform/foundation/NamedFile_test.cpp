#include "platform/foundation/NamedFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NamedFileTestSupport.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

constexpr uint64_t kBound = 1000;

// Whatever a name leads to, the reader answers at once (or when a pipe's writer ends) and holds
// no more than the bound: a regular file or a pipe within it is read whole, anything else is one
// reason naming the file.
TEST(NamedFileTest, OnlyARegularFileOrPipeWithinTheBoundIsRead) {
  const testing::ScopedTempDir dir;
  const std::string at = dir.path().string();
  dir.write("fits", std::string(kBound, 'a'));
  dir.write("one-over", std::string(kBound + 1, 'a'));
  // A sparse file that says it holds 8 GB: nothing of it may be read into memory.
  {
    const int fd = ::open((dir / "sparse").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{8} << 30), 0);
    ::close(fd);
  }
  ASSERT_EQ(::mkfifo((dir / "no-writer").c_str(), 0600), 0);
  const testing::EndlessFifo endless(dir / "endless", "wait 1\n");
  std::filesystem::create_symlink(dir / "fits", dir / "link");
  struct Case {
    std::string path;
    std::optional<size_t> size;  // the bytes read; nullopt: refused with `reason`
    std::string reason;          // "@" stands for the temporary folder
  };
  const std::vector<Case> cases{
      {at + "/fits", kBound, ""},
      {at + "/link", kBound, ""},
      {at + "/one-over", std::nullopt, "@/one-over holds more than 1000 bytes"},
      {at + "/sparse", std::nullopt, "@/sparse holds more than 1000 bytes"},
      {at + "/endless", std::nullopt, "@/endless holds more than 1000 bytes"},
      {at + "/no-writer", std::nullopt, "@/no-writer is a FIFO or pipe that nothing writes to"},
      {"/dev/zero", std::nullopt, "/dev/zero is a character device, not a regular file or a pipe"},
      {at, std::nullopt, "@ is a folder, not a regular file or a pipe"},
      {at + "/missing", std::nullopt, "cannot open @/missing: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    const std::optional<Data> read = readNamedFile(c.path, kBound, &error);
    if (c.size) {
      ASSERT_TRUE(read) << error;
      EXPECT_EQ(read->size(), *c.size);
      continue;
    }
    EXPECT_FALSE(read);
    std::string reason = c.reason;
    for (size_t pos = reason.find('@'); pos != std::string::npos; pos = reason.find('@')) {
      reason.replace(pos, 1, at);
    }
    EXPECT_EQ(error, reason);
  }
}

// A pipe whose writer ends within the bound gives all it wrote, however the writes come.
TEST(NamedFileTest, APipeIsReadToItsWritersEnd) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  std::thread writer([&] {
    for (int i = 0; i < 100; ++i) (void)!::write(ends[1], "wait 1\n", 7);
    ::close(ends[1]);
  });
  std::string error;
  const std::optional<Data> read =
      readNamedFile("/proc/self/fd/" + std::to_string(ends[0]), kBound, &error);
  writer.join();
  ::close(ends[0]);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(std::string(read->begin(), read->end()).size(), 700u);
  EXPECT_EQ(std::string(read->begin(), read->begin() + 7), "wait 1\n");
}

}  // namespace
}  // namespace platform
