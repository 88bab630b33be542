/*
 * Records changes about to be made inside a watched home, each as one small file holding the path,
 * and reads those files back. noteChangeOf finds the homes and the private folder in the
 * environment, while writeSignsIn is handed the folder. A failure on the way just means there is
 * no sign.
 */
#include "platform/foundation/WriteSigns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <system_error>

#include "platform/foundation/FileUtil.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// The test program's private folder, as its sandbox names it to every process it starts.
constexpr char kPrivateFolderVariable[] = "TIDORA_TEST_HOMES";

// Compares whole components, so "/a/b" holds "/a/b/x" and itself but not "/a/bc".
bool isWithin(const fs::path& path, const fs::path& folder) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
    if (outer->empty()) continue;  // the trailing "" of "a/b/"
    if (inner == path.end() || *inner != *outer) return false;
  }
  return true;
}

}  // namespace

void noteChangeOf(const fs::path& path) {
  const char* watched = std::getenv(kWatchedHomesVariable);
  const char* privateFolder = std::getenv(kPrivateFolderVariable);
  if (!watched || !*watched || !privateFolder || !*privateFolder) return;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return;
  // Resolves ".." by text alone, so that "/a/b/../c" is compared as "/a/c".
  absolute = absolute.lexically_normal();
  bool inWatched = false;
  for (std::string_view homes = watched; !homes.empty() && !inWatched;) {
    const size_t end = homes.find('\n');
    inWatched = isWithin(absolute, fs::path(homes.substr(0, end)));
    homes = end == std::string_view::npos ? std::string_view() : homes.substr(end + 1);
  }
  if (!inWatched) return;
  // The result of mkdir is ignored: after the first sign the folder exists, and if it can't be
  // made the open below fails.
  const fs::path signs = fs::path(privateFolder) / kWriteSignsFolder;
  ::mkdir(signs.c_str(), 0700);
  // The process's id with a count and the time: a later process may have the same id.
  static std::atomic<unsigned> count{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const fs::path sign = signs / (std::to_string(::getpid()) + "-" + std::to_string(count++) + "-" +
                                 std::to_string(now.tv_sec) + std::to_string(now.tv_nsec));
  // O_EXCL makes the open fail on an existing sign instead of overwriting it.
  const int fd = ::open(sign.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string& text = absolute.native();
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

std::vector<fs::path> writeSignsIn(const fs::path& privateFolder) {
  std::vector<fs::path> paths;
  const fs::path signs = privateFolder / kWriteSignsFolder;
  for (const std::string& name : listDirectory(signs)) {
    // A sign that can't be read is left out.
    if (auto text = readFileString(signs / name)) paths.emplace_back(std::move(*text));
  }
  return paths;
}

}  // namespace platform
