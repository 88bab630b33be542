#include "platform/net/HostTable.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UntrustedFiles.h"
#include "platform/foundation/Value.h"

namespace platform {
namespace {

// A table of a few roles takes a few hundred bytes; anything far larger is no table of ours.
constexpr uint64_t kMaxTableBytes = 1 << 20;

}  // namespace

void readHostTable(const std::filesystem::path& file, HostTableRoles& roles,
                   std::vector<std::string>& problems) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    const int error = errno;
    problems.push_back(error == ENOENT ? "it does not exist"
                                       : std::error_code(error, std::generic_category()).message());
    return;
  }
  if (std::string kind; !mayReplaceItemOfMode(st.st_mode, &kind)) {
    problems.push_back("it is " + kind + (S_ISDIR(st.st_mode) ? "" : ", not a regular file"));
    return;
  }
  std::string error;
  const std::optional<Data> bytes =
      readRegularFile(file, kMaxTableBytes, &error, nullptr, LinkAtPath::kFollow);
  if (!bytes) {
    // The reader's reason begins with the file's name, which the line names already.
    const std::string named = file.string() + " ";
    problems.push_back(error.starts_with(named) ? "it " + error.substr(named.size()) : error);
    return;
  }
  const std::optional<Value> list = parsePropertyList(*bytes, &error);
  if (!list) {
    problems.push_back("it is not a property list (" + (error.empty() ? "unreadable" : error) +
                       ")");
    return;
  }
  const Value::Dictionary* entries = list->dictionaryPtr();
  if (!entries) {
    problems.push_back("it is not a dictionary of roles");
    return;
  }
  for (const auto& [role, value] : *entries) {
    if (const std::string* url = value.stringPtr()) {
      roles[role] = *url;
    } else {
      problems.push_back("role \"" + role + "\" is not a string");
    }
  }
}

std::optional<std::string> hostTableProblem(const std::filesystem::path& file) {
  HostTableRoles roles;
  std::vector<std::string> problems;
  readHostTable(file, roles, problems);
  if (problems.empty()) return std::nullopt;
  return problems.front();
}

}  // namespace platform
