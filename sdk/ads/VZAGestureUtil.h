// Device readings of the ads library's signals that need the toolkit: the reachability flags of
// the network at large, the class-hierarchy name of a view, the walk over the key window's views
// that the ad's visibility is measured on, and the accelerometer chain. Used only through its
// class functions; an object of its own stands for it as the shared accelerometer's delegate, and
// hands every reading on to the delegate it found there.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Accelerometer.h"

namespace platform::ui {
class View;
}

namespace tidora {

class VZAGestureUtil {
 public:
  VZAGestureUtil() = delete;

  // Reads the reachability flags of the IPv4 zero address (the network at large) into `flags`;
  // leaves it unchanged when they cannot be read.
  static void reachability(uint32_t* flags);
  // The view's class name, then ":" and the name of each base in turn up to the root, each the
  // C++ class name without its namespaces, the first base where a class has several; cut to
  // `maxSize` characters. "" for a null view.
  static std::string viewInheritenceHierarchy(const platform::ui::View* view, unsigned maxSize);
  // The views of the key window, depth first, parents before their subviews, subviews in their
  // order; a hidden view is left out with everything under it, and the subviews of a view whose
  // name is `stopName` are not visited. Each is a dictionary: "ViewName" (the hierarchy name, at
  // most 128 characters) and "x", "y", "w", "h" (its frame in the window's coordinates, as
  // single-precision numbers). Empty without a key window.
  static std::vector<platform::Value> walkViews(std::string_view stopName);
  // Makes the library the shared accelerometer's delegate, remembering the delegate it replaces
  // (unless that was the library already).
  static void chainAccDelegatesIfNeeded();
  static void initGestures();
  // One reading: kept as the accelerometer record, then handed to the remembered delegate.
  static void accelerometer(platform::ui::Accelerometer& accelerometer,
                            const platform::ui::Acceleration& acceleration, double timestamp);

  // The object that stands for the library as the accelerometer's delegate.
  static platform::ui::AccelerometerDelegate& accelerometerDelegate();
  // The delegate the chain found and forwards to; null when none.
  static platform::ui::AccelerometerDelegate* previousDelegate();
  // Undoes the chain: the previous delegate is forgotten and the accelerometer keeps no delegate
  // of ours. For tests.
  static void resetForTesting();
};

}  // namespace tidora
