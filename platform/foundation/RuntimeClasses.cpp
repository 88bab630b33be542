#include "platform/foundation/RuntimeClasses.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, RuntimeClasses::Provider, std::less<>> classes;
};

// Made at first use, so that the static registrars of other files find it whatever the order
// of their initialisation.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

}  // namespace

void RuntimeClasses::add(std::string name, Provider provider) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.classes[std::move(name)] = std::move(provider);
}

void RuntimeClasses::remove(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto found = r.classes.find(name); found != r.classes.end()) r.classes.erase(found);
}

bool RuntimeClasses::exists(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.classes.find(name) != r.classes.end();
}

std::optional<Value> RuntimeClasses::valueOf(std::string_view name) {
  Provider provider;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.classes.find(name);
    if (found == r.classes.end()) return std::nullopt;
    provider = found->second;
  }
  // Outside the lock: a provider may look up other classes.
  return provider ? provider() : Value();
}

}  // namespace platform
