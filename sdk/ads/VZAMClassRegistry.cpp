#include "sdk/ads/VZAMClassRegistry.h"

#include <map>
#include <mutex>

namespace tidora {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, VZAMClassInfo, std::less<>> classes;
};

// The registry, with the built-in adapters in it before anyone else can register or look up.
Registry& registry() {
  static Registry* const instance = [] {
    auto* r = new Registry;  // never destroyed: lookups may come from other static destructors
    registerBuiltInAdapters([r](std::string name, VZAMClassInfo info) {
      r->classes.insert_or_assign(std::move(name), std::move(info));
    });
    return r;
  }();
  return *instance;
}

}  // namespace

void VZAMClassRegistry::registerClass(std::string name, VZAMClassInfo info) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.classes.insert_or_assign(std::move(name), std::move(info));
}

void VZAMClassRegistry::unregisterClass(const std::string& name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.classes.erase(name);
}

std::optional<VZAMClassInfo> VZAMClassRegistry::classNamed(const std::string& name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.classes.find(name); it != r.classes.end()) return it->second;
  return std::nullopt;
}

}  // namespace tidora
