#include "platform/foundation/ProgramSandbox.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/foundation/WriteSigns.h"

namespace platform::testing {
namespace fs = std::filesystem;
namespace {

// Entries listed of each home: enough for any home a test run might touch, few enough that a
// user's large home costs a program no noticeable time at its start and end.
constexpr size_t kMaxEntries = 4096;
// Entries a change line names; the rest are counted.
constexpr size_t kNamed = 5;

std::vector<fs::path> g_callerHomes;

// Every folder above the entries (relative paths), up to the home itself ("").
std::set<std::string> foldersAbove(const std::vector<std::string>& entries) {
  std::set<std::string> folders;
  for (const std::string& relative : entries) {
    for (fs::path path(relative); !path.empty();) {
      path = path.parent_path();
      folders.insert(path.string());
    }
  }
  return folders;
}

// `a` is `b` or lies inside it.
bool isWithin(const fs::path& a, const fs::path& b) {
  const auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end == b.end();
}

fs::path absoluteOf(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  absolute = (ec ? path : absolute).lexically_normal();
  // "/tmp/" names the folder "/tmp".
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute;
}

std::optional<struct stat> statOf(const fs::path& path, bool follow) {
  struct stat info {};
  if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
    return std::nullopt;
  }
  return info;
}

void setVariable(const char* name, const fs::path& value) {
  ::setenv(name, value.c_str(), 1);
}

}  // namespace

ProgramSandbox::ProgramSandbox() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  temp = absoluteOf(temp);

  std::vector<fs::path> homes;
  const auto watch = [&](const fs::path& home) {
    const fs::path path = absoluteOf(home);
    // A home that holds the temporary folder changes with every test's folder made there.
    if (isWithin(temp, path)) return;
    if (std::find(homes.begin(), homes.end(), path) == homes.end()) homes.push_back(path);
  };
  for (const char* name : {"TIDORA_HOME", "TIDORA_DEVICE_DIR"}) {
    if (const char* value = std::getenv(name); value && *value) watch(value);
  }
  // Where the app's home and device folder are without those variables.
  const char* user = std::getenv("HOME");
  const fs::path shared = fs::path(user && *user ? user : "/tmp") / ".local" / "share";
  watch(shared / "tidora");
  watch(shared / "tidora-device");
  for (const fs::path& home : homes) homes_.push_back(list(home));

  std::string pattern = (temp / "tidora-tests-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make the tests' private home in " + temp.string() + ": " +
                             std::strerror(errno));
  }
  root_ = pattern;
  const fs::path userHome = root_ / "user";
  const fs::path temporary = root_ / "tmp";
  for (const fs::path& folder : {userHome, temporary}) {
    fs::create_directories(folder, ec);
    if (ec) {
      const std::string why = ec.message();
      fs::remove_all(root_, ec);
      throw std::runtime_error("cannot make the tests' private home " + folder.string() + ": " +
                               why);
    }
  }
  // The app makes its own home and device folder when it first writes, as on a fresh machine.
  setVariable("TIDORA_HOME", root_ / "home");
  setVariable("TIDORA_DEVICE_DIR", root_ / "device");
  setVariable("HOME", userHome);
  setVariable("XDG_DATA_HOME", userHome / ".local" / "share");
  setVariable("XDG_STATE_HOME", userHome / ".local" / "state");
  setVariable("XDG_CACHE_HOME", userHome / ".cache");
  setVariable("XDG_CONFIG_HOME", userHome / ".config");
  setVariable(kVariable, root_);
  // A test's temporary folders, and those of the programs it starts, go with the sandbox: a
  // child that a test stops with a signal, or one that ends by exit(), leaves none behind it.
  setVariable("TMPDIR", temporary);
  // The bundle's table alone: the caller's may name hosts beyond this machine.
  ::unsetenv("TIDORA_HOSTS");
  // The homes whose changes by the program's processes leave a sign.
  std::string watched;
  for (const fs::path& home : homes) watched += (watched.empty() ? "" : "\n") + home.string();
  setVariable(kWatchedHomesVariable, watched);
  g_callerHomes = std::move(homes);
}

ProgramSandbox::~ProgramSandbox() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

int ProgramSandbox::run(const char* program, const std::function<int()>& tests) {
  if (const char* starter = std::getenv(kVariable); starter && *starter) {
    std::error_code ec;
    if (fs::is_directory(starter, ec)) return tests();
  }
  const std::string name = fs::path(program ? program : "").filename().string();
  std::optional<ProgramSandbox> sandbox;
  try {
    sandbox.emplace();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }
  int result = tests();
  for (const HomeChange& change : sandbox->changes()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), change.line.c_str());
    if (change.byTheTests) result = 1;
  }
  return result;
}

std::vector<fs::path> ProgramSandbox::callerHomes() {
  return g_callerHomes;
}

ProgramSandbox::Listing ProgramSandbox::list(const fs::path& root) {
  const auto stampOf = [](const struct stat& info) {
    const bool folder = S_ISDIR(info.st_mode);
    return Stamp{info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
                 folder ? 0 : static_cast<int64_t>(info.st_size), folder,
                 static_cast<uint64_t>(info.st_ino)};
  };
  Listing listing;
  listing.root = root;
  // The home itself may be a link to the folder it uses; what lies in it is taken as it is.
  const std::optional<struct stat> top = statOf(root, true);
  if (!top) return listing;
  listing.exists = true;
  listing.entries[""] = stampOf(*top);
  if (!S_ISDIR(top->st_mode)) return listing;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (listing.entries.size() > kMaxEntries) {
      listing.complete = false;
      break;
    }
    if (const auto info = statOf(it->path(), false)) {
      listing.entries[it->path().lexically_relative(root).string()] = stampOf(*info);
    }
  }
  if (ec) listing.complete = false;
  return listing;
}

std::string ProgramSandbox::changesOf(const Listing& before) {
  const Listing after = list(before.root);
  std::vector<std::string> appeared, went, changed;
  if (before.complete && after.complete) {
    for (const auto& [relative, stamp] : after.entries) {
      if (!before.entries.contains(relative)) appeared.push_back(relative);
    }
  }
  for (const auto& [relative, stamp] : before.entries) {
    const auto found = after.entries.find(relative);
    if (found == after.entries.end()) {
      // Past the bound of the second walk an entry may be there still.
      if (after.complete || !statOf(before.root / relative, relative.empty())) {
        went.push_back(relative);
      }
    } else if (found->second != stamp) {
      changed.push_back(relative);
    }
  }
  // A folder changes with what appears or goes in it, and a new folder comes with what is made
  // in it: the entries that say most are named, the folders on their way are not.
  const std::set<std::string> aboveAppeared = foldersAbove(appeared);
  const std::set<std::string> aboveWent = foldersAbove(went);
  std::vector<std::string> seen;
  size_t count = 0;
  const auto note = [&](const std::string& relative, const char* what) {
    if (++count <= kNamed) seen.push_back((relative.empty() ? "the folder" : relative) + what);
  };
  for (const std::string& relative : appeared) {
    if (!aboveAppeared.contains(relative)) note(relative, " appeared");
  }
  // Of a folder that went with what was in it, the folder is named.
  const std::set<std::string> gone(went.begin(), went.end());
  for (const std::string& relative : went) {
    if (relative.empty() || !gone.contains(fs::path(relative).parent_path().string())) {
      note(relative, " went");
    }
  }
  for (const std::string& relative : changed) {
    if (!aboveAppeared.contains(relative) && !aboveWent.contains(relative)) {
      note(relative, " changed");
    }
  }
  if (count == 0) return {};
  std::string line;
  for (size_t i = 0; i < seen.size(); ++i) line += (i ? ", " : "") + seen[i];
  if (count > seen.size()) line += " and " + std::to_string(count - seen.size()) + " more";
  return line;
}

std::vector<ProgramSandbox::HomeChange> ProgramSandbox::changes() const {
  const std::vector<fs::path> signs = writeSignsIn(root_);
  std::vector<HomeChange> found;
  for (const Listing& home : homes_) {
    const std::string what = changesOf(home);
    if (what.empty()) continue;
    const bool ours = std::any_of(signs.begin(), signs.end(),
                                  [&](const fs::path& sign) { return isWithin(sign, home.root); });
    const std::string root = home.root.string();
    const std::string line = ours ? "the tests wrote into " + root + ", a home of the caller's: "
                                  : root +
                                        ", a home of the caller's, changed during the run, "
                                        "not by the tests (another program wrote there): ";
    found.push_back({line + what, ours});
  }
  return found;
}

}  // namespace platform::testing
