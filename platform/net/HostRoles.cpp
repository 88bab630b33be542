/*
 * Keeps the base URL of each role and answers lookups from memory. A load reads the hosts file,
 * then the override file over it, and replaces what earlier loads found. Overrides set in the
 * process sit in a map of their own, so they win over the files and survive a load. One mutex
 * guards both maps and the errors, another the process-wide name of the table file.
 */
#include "platform/net/HostRoles.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/net/HostTable.h"

namespace platform {
namespace {

using RoleMap = HostTableRoles;

std::mutex g_namedMutex;
// Unset means that TIDORA_HOSTS decides; setNamedTable never stores an empty path here.
std::optional<std::filesystem::path> g_named;

// readHostTable with each problem said as "FILE: why" into `errors`.
void readRoles(const std::filesystem::path& file, RoleMap& roles,
               std::vector<std::string>& errors) {
  std::vector<std::string> problems;
  readHostTable(file, roles, problems);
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

std::filesystem::path HostRoles::namedTable() {
  {
    std::lock_guard lock(g_namedMutex);
    if (g_named) return *g_named;
  }
  const char* named = std::getenv("TIDORA_HOSTS");
  return named ? std::filesystem::path(named) : std::filesystem::path();
}

void HostRoles::setNamedTable(std::filesystem::path file) {
  std::lock_guard lock(g_namedMutex);
  if (file.empty()) {
    g_named.reset();
  } else {
    g_named = std::move(file);
  }
}

HostRoles& HostRoles::shared() {
  // Never destroyed: requests on detached threads still ask for their host while the process
  // exits.
  static HostRoles* const roles = new HostRoles(SharedTag{});
  return *roles;
}

void HostRoles::reload() {
  if (followsEnvironment_) {
    // Both paths are worked out anew on each reload, so this is where a table named with
    // setNamedTable takes effect on roles already loaded.
    load(Bundle::main().path() / "hosts.plist", namedTable());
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
  // The files are read before the lock is taken, so lookups go on with the old entries meanwhile;
  // roles and errors then change together.
  std::lock_guard lock(mutex_);
  fromFiles_ = std::move(roles);
  errors_ = std::move(errors);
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
  // Merged in a copy, so a role known just from an override is listed too, and one in both maps
  // appears once. The map's order does the sorting.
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
  // With std::less<> find takes the string_view as it is, while erase accepts such a key only from
  // C++23 on; hence the iterator.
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
