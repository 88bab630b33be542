#include "platform/net/HostRoles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

namespace platform {
namespace {

using RoleMap = std::map<std::string, std::string, std::less<>>;

std::filesystem::path environmentOverrideFile() {
  const char* named = std::getenv("TIDORA_HOSTS");
  return named ? std::filesystem::path(named) : std::filesystem::path();
}

// A table of a few roles takes a few hundred bytes; anything far larger is no table of ours.
constexpr uint64_t kMaxTableBytes = 1 << 20;

// Reads the property list of roles at `file`: its string entries into `roles`, replacing roles
// it names, and one reason for each problem into `problems` (the file cannot be read or is no
// dictionary of roles; an entry is no string).
void readTable(const std::filesystem::path& file, RoleMap& roles,
               std::vector<std::string>& problems) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    problems.push_back(errno == ENOENT ? "it does not exist" : std::strerror(errno));
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    problems.push_back("it is a folder");
    return;
  }
  std::string error;
  const std::optional<Data> bytes =
      readRegularFile(file, kMaxTableBytes, &error, nullptr, LinkAtPath::kFollow);
  if (!bytes) {
    problems.push_back(error);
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

// readTable with each problem said as "FILE: why" into `errors`.
void readRoles(const std::filesystem::path& file, RoleMap& roles,
               std::vector<std::string>& errors) {
  std::vector<std::string> problems;
  readTable(file, roles, problems);
  for (const std::string& problem : problems) errors.push_back(file.string() + ": " + problem);
}

}  // namespace

HostRoles::HostRoles(std::filesystem::path hostsFile, std::filesystem::path overrideFile)
    : followsEnvironment_(false),
      hostsFile_(std::move(hostsFile)),
      overrideFile_(std::move(overrideFile)) {
  load(hostsFile_, overrideFile_);
}

HostRoles::HostRoles(SharedTag) : followsEnvironment_(true) {
  reload();
}

HostRoles& HostRoles::shared() {
  // Never destroyed: requests on detached threads still ask for their host while the process
  // exits.
  static HostRoles* const roles = new HostRoles(SharedTag{});
  return *roles;
}

void HostRoles::reload() {
  if (followsEnvironment_) {
    load(Bundle::main().path() / "hosts.plist", environmentOverrideFile());
  } else {
    load(hostsFile_, overrideFile_);
  }
}

void HostRoles::load(const std::filesystem::path& hostsFile,
                     const std::filesystem::path& overrideFile) {
  RoleMap roles;
  std::vector<std::string> errors;
  readRoles(hostsFile, roles, errors);
  if (!overrideFile.empty()) readRoles(overrideFile, roles, errors);
  std::lock_guard lock(mutex_);
  fromFiles_ = std::move(roles);
  errors_ = std::move(errors);
}

std::optional<std::string> HostRoles::tableProblem(const std::filesystem::path& file) {
  RoleMap roles;
  std::vector<std::string> problems;
  readTable(file, roles, problems);
  if (problems.empty()) return std::nullopt;
  return problems.front();
}

std::optional<std::string> HostRoles::baseUrl(std::string_view role) const {
  std::lock_guard lock(mutex_);
  if (auto it = overrides_.find(role); it != overrides_.end()) return it->second;
  if (auto it = fromFiles_.find(role); it != fromFiles_.end()) return it->second;
  return std::nullopt;
}

std::optional<std::string> HostRoles::url(std::string_view role, std::string_view path) const {
  std::optional<std::string> base = baseUrl(role);
  if (!base || path.empty()) return base;
  while (!base->empty() && base->back() == '/') base->pop_back();
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return *base + "/" + std::string(path);
}

std::vector<std::string> HostRoles::roles() const {
  std::lock_guard lock(mutex_);
  RoleMap all = fromFiles_;
  for (const auto& [role, url] : overrides_) all[role] = url;
  std::vector<std::string> out;
  for (const auto& [role, url] : all) out.push_back(role);
  return out;
}

void HostRoles::setOverride(std::string role, std::string url) {
  std::lock_guard lock(mutex_);
  overrides_[std::move(role)] = std::move(url);
}

void HostRoles::clearOverride(std::string_view role) {
  std::lock_guard lock(mutex_);
  if (auto it = overrides_.find(role); it != overrides_.end()) overrides_.erase(it);
}

void HostRoles::clearOverrides() {
  std::lock_guard lock(mutex_);
  overrides_.clear();
}

std::vector<std::string> HostRoles::loadErrors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

}  // namespace platform
