// The classes that libraries linked into the program announce by name, so that one SDK can
// tell whether another is present, and reach a provider of it, without linking it: the phone
// looked classes up by name at run time. A library registers its names from a static object
// of a file that is linked in whenever the library is; tests register and remove names as they
// need them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

class RuntimeClasses {
 public:
  // What a registered class offers to whoever finds it by name: a value it hands out (a
  // dictionary of parameters, say); null when it offers nothing.
  using Provider = std::function<Value()>;

  RuntimeClasses() = delete;
  // Any thread. Registering a name again replaces its provider.
  static void add(std::string name, Provider provider = {});
  static void remove(std::string_view name);
  static bool exists(std::string_view name);
  // The value the class named `name` hands out; nullopt when no such class is registered.
  static std::optional<Value> valueOf(std::string_view name);
};

}  // namespace platform
