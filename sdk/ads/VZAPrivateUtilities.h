// The side table that links each public object of the ads library (banner view, interstitial,
// web view) to the private object that does its work, so that public headers carry no state.
// Keys are the public objects' addresses: the table never keeps a public object alive, and each
// public object removes its entry when it goes. Values are kept until removed.
//
// Main thread.
#pragma once

#include <memory>

namespace tidora {

class VZAPrivateUtilities {
 public:
  VZAPrivateUtilities() = delete;

  // Keeps `privateObject` for `key`, replacing an earlier one.
  static void setPrivateObject(std::shared_ptr<void> privateObject, const void* key);
  // The private object kept for `key`, or null.
  static std::shared_ptr<void> privateObjectForKey(const void* key);
  template <typename T>
  static std::shared_ptr<T> privateObjectForKey(const void* key) {
    return std::static_pointer_cast<T>(privateObjectForKey(key));
  }
  // Drops the entry of `key`. Its private object lives until the main run loop's next pass,
  // since the public object's last calls into it may still be on the stack.
  static void removePrivateObjectForKey(const void* key);
};

}  // namespace tidora
