#include "tools/peers/HostsTable.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <system_error>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/net/HostTable.h"

namespace platform {
namespace {

// Holds the folder's lock from the read to the rename. A folder that cannot be opened is not
// locked: the write then fails with its own reason.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  const int fd_;
};

std::string errnoText(int err) {
  return std::error_code(err, std::generic_category()).message();
}

// Reads the table at `path` into *table, by the app's own rule (HostTable.h): a peer writes no
// table the app would refuse, and takes no other file for one. No file, or an empty one, is a new
// table (Nothing). Anything else is the user's: false, with *why saying what is wrong with it, and
// the caller leaves it as it is.
bool readTable(const std::filesystem::path& path, HostTableRoles* table, HostsTableFound* what,
               std::string* why) {
  *what = HostsTableFound::Nothing;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    *why = fmt::format("{} cannot be looked at ({})", path.string(), errnoText(errno));
    return false;
  }
  if (S_ISREG(st.st_mode) && st.st_size == 0) return true;
  *what = HostsTableFound::Damaged;
  std::vector<std::string> problems;
  readHostTable(path, *table, problems);
  if (!problems.empty()) {
    *why = fmt::format("the host table {} cannot be used: {}", path.string(), problems.front());
    return false;
  }
  *what = HostsTableFound::Table;
  return true;
}

}  // namespace

bool addRolesToHostsTable(const std::filesystem::path& path, const HostEntries& roles,
                          std::string* error, HostsTableFound* found) {
  const FolderLock lock(path.parent_path());
  HostTableRoles table;
  HostsTableFound what = HostsTableFound::Nothing;
  std::string why;
  const bool readable = readTable(path, &table, &what, &why);
  if (found) *found = what;
  if (!readable) {
    if (error) {
      *error =
          why + "; it is left as it is (name a new or empty file, or a host table a peer wrote)";
    }
    return false;
  }
  for (const auto& [role, url] : roles) table[role] = url;
  Value::Dictionary entries;
  for (auto& [role, url] : table) entries[role] = std::move(url);
  const auto bytes = serializePropertyList(Value(std::move(entries)), PlistFormat::Xml, error);
  if (!bytes) return false;
  return writeFileAtomically(path, std::span<const uint8_t>(*bytes), error);
}

}  // namespace platform
