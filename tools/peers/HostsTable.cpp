#include "tools/peers/HostsTable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>
#include <span>
#include <system_error>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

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

}  // namespace

bool addRolesToHostsTable(const std::filesystem::path& path, const HostEntries& roles,
                          std::string* error, HostsTableFound* found) {
  const FolderLock lock(path.parent_path());
  Value::Dictionary table;
  HostsTableFound what = HostsTableFound::Nothing;
  std::error_code absent;
  if (std::filesystem::exists(path, absent)) {
    const std::optional<Value> read = readPropertyListFile(path);
    if (read && read->isDictionary()) {
      table = *read->dictionaryPtr();
      what = HostsTableFound::Table;
    } else {
      what = HostsTableFound::Damaged;
    }
  }
  if (found) *found = what;
  for (const auto& [role, url] : roles) table[role] = url;
  const auto bytes = serializePropertyList(Value(std::move(table)), PlistFormat::Xml, error);
  if (!bytes) return false;
  return writeFileAtomically(path, std::span<const uint8_t>(*bytes), error);
}

}  // namespace platform
