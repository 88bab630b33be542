// The base of objects that own timers or other callbacks that may outlive their owner's interest:
// once the owner gives the object up with disposeAndRelease(), a callback that still arrives sees
// isDisposed() and does nothing.
#pragma once

#include <atomic>

namespace tidora {

class ZNDisposableObject {
 public:
  ZNDisposableObject() = default;
  virtual ~ZNDisposableObject() = default;
  ZNDisposableObject(const ZNDisposableObject&) = delete;
  ZNDisposableObject& operator=(const ZNDisposableObject&) = delete;

  // Hook for subclasses to stop what they started; the default does nothing.
  virtual void dispose() {}

  // True once disposeAndRelease() has run. Any thread.
  bool isDisposed() const { return disposed_.load(); }

  // Calls dispose() and marks the object disposed. The caller then drops its reference; the
  // object goes away when the last callback holding it has finished. Any thread.
  void disposeAndRelease() {
    dispose();
    disposed_.store(true);
  }

 private:
  std::atomic<bool> disposed_{false};
};

}  // namespace tidora
