#include "tools/peers/HostsTable.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <span>
#include <system_error>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UntrustedFiles.h"
#include "platform/foundation/Value.h"

namespace platform {
namespace {

// Far more than the roles of every peer take; a longer file is someone else's and is not read.
constexpr off_t kLargestTable = 1 << 20;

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

// Reads the table at `path` into *table. No file, or an empty one, is a new table (Nothing);
// a property list with a dictionary at its top is a table. Anything else is the user's: false,
// with *why saying what it is, and the caller leaves it as it is.
bool readTable(const std::filesystem::path& path, Value::Dictionary* table, HostsTableFound* what,
               std::string* why) {
  *what = HostsTableFound::Nothing;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    *why = fmt::format("{} cannot be looked at ({})", path.string(), errnoText(errno));
    return false;
  }
  *what = HostsTableFound::Damaged;
  std::string kind;
  if (!mayReplaceItemOfMode(st.st_mode, &kind)) {
    *why = fmt::format("{} is {}, not a host table", path.string(), kind);
    return false;
  }
  if (st.st_size == 0) {
    *what = HostsTableFound::Nothing;
    return true;
  }
  if (st.st_size > kLargestTable) {
    *why = fmt::format("{} holds no host table ({} bytes, more than any table)", path.string(),
                       st.st_size);
    return false;
  }
  std::string readError;
  // Read as checked above: a file put in its place meanwhile is not waited on or read whole.
  const std::optional<Data> bytes =
      readRegularFile(path, kLargestTable, &readError, nullptr, LinkAtPath::kFollow);
  if (!bytes) {
    *why = fmt::format("{} cannot be read ({})", path.string(), readError);
    return false;
  }
  std::string parseError;
  const std::optional<Value> read =
      parsePropertyList(std::span<const uint8_t>(*bytes), &parseError);
  if (!read) {
    *why =
        fmt::format("{} holds no host table (not a property list: {})", path.string(), parseError);
    return false;
  }
  if (!read->isDictionary()) {
    *why = fmt::format("{} holds no host table (a property list without a dictionary at its top)",
                       path.string());
    return false;
  }
  *table = *read->dictionaryPtr();
  *what = HostsTableFound::Table;
  return true;
}

}  // namespace

bool addRolesToHostsTable(const std::filesystem::path& path, const HostEntries& roles,
                          std::string* error, HostsTableFound* found) {
  const FolderLock lock(path.parent_path());
  Value::Dictionary table;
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
  const auto bytes = serializePropertyList(Value(std::move(table)), PlistFormat::Xml, error);
  if (!bytes) return false;
  return writeFileAtomically(path, std::span<const uint8_t>(*bytes), error);
}

}  // namespace platform
