/*
 * Gathers device signals: network reachability flags, the visible view tree of the key window and
 * the latest accelerometer reading. The view walk names each view by its chain of classes and
 * lists it with its frame. For the accelerometer, initGestures puts the library's own delegate in
 * place of the current one; each reading is then written to the shared signal record and handed on
 * to the delegate it displaced.
 */
#include "sdk/ads/VZAGestureUtil.h"

#include <cxxabi.h>

#include <typeinfo>

#include "platform/foundation/Exception.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/ads/SignalLibrary.h"

namespace tidora {
namespace {

constexpr unsigned kViewNameLimit = 128;

// A class's name without its namespaces ("platform::ui::View" gives "View").
std::string unqualified(const std::type_info& type) {
  const std::string name = platform::demangledTypeName(type.name());
  int depth = 0;
  size_t start = 0;
  for (size_t n = 0; n < name.size(); ++n) {
    if (name[n] == '<') ++depth;
    if (name[n] == '>') --depth;
    if (depth == 0 && name.compare(n, 2, "::") == 0) start = n + 2;
  }
  return name.substr(start);
}

// The class's first base, from the type information; null for a class without bases.
const std::type_info* firstBase(const std::type_info& type) {
  if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type)) {
    return single->__base_type;
  }
  if (const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type)) {
    if (multiple->__base_count > 0) return multiple->__base_info[0].__base_type;
  }
  return nullptr;
}

class ChainedDelegate final : public platform::ui::AccelerometerDelegate {
 public:
  void accelerometer(platform::ui::Accelerometer& accelerometer,
                     const platform::ui::Acceleration& acceleration, double timestamp) override {
    VZAGestureUtil::accelerometer(accelerometer, acceleration, timestamp);
  }
};

// Returns a reference to the slot, so callers can assign the displaced delegate as well as read
// it. The delegate is not owned.
platform::ui::AccelerometerDelegate*& previous() {
  static platform::ui::AccelerometerDelegate* delegate = nullptr;
  return delegate;
}

void walk(const platform::ui::View& view, const platform::ui::Window& window,
          std::string_view stopName, std::vector<platform::Value>& out) {
  // A hidden view is left out together with its whole subtree.
  if (view.isHidden()) return;
  const std::string name = VZAGestureUtil::viewInheritenceHierarchy(&view, kViewNameLimit);
  // The frame in the window's coordinates, as the toolkit converts the view's bounds.
  const platform::ui::Rect frame = view.convertRect(view.bounds(), &window);
  out.push_back(platform::Value::Dictionary{
      {"ViewName", name},
      {"x", static_cast<double>(static_cast<float>(frame.origin.x))},
      {"y", static_cast<double>(static_cast<float>(frame.origin.y))},
      {"w", static_cast<double>(static_cast<float>(frame.size.width))},
      {"h", static_cast<double>(static_cast<float>(frame.size.height))},
  });
  // The matching view is itself listed, but its subviews are not; its siblings are still walked.
  // The stop name is compared with the full, possibly cut, class chain.
  if (name == stopName) return;
  for (const auto& subview : view.subviews()) walk(*subview, window, stopName, out);
}

}  // namespace

// When there is no watcher or no reading, *flags keeps the caller's value, so set it beforehand.
void VZAGestureUtil::reachability(uint32_t* flags) {
  if (!flags) return;
  const auto watcher = platform::ReachabilityWatcher::createWithAddress({0, 0, 0, 0});
  if (!watcher) return;
  if (const std::optional<uint32_t> read = watcher->flags()) *flags = *read;
}

std::string VZAGestureUtil::viewInheritenceHierarchy(const platform::ui::View* view,
                                                     unsigned maxSize) {
  if (!view) return {};
  std::string name;
  // Goes from the view's actual class up to its root: a class B derived from A gives "B:A".
  for (const std::type_info* type = &typeid(*view); type; type = firstBase(*type)) {
    if (!name.empty()) name += ':';
    name += unqualified(*type);
  }
  if (name.size() > maxSize) name.resize(maxSize);
  return name;
}

std::vector<platform::Value> VZAGestureUtil::walkViews(std::string_view stopName) {
  std::vector<platform::Value> views;
  const std::shared_ptr<platform::ui::Window> window = platform::ui::Window::keyWindow();
  // The window is the first entry and the reference for all frames; without a key window the list
  // is empty.
  if (window) walk(*window, *window, stopName, views);
  return views;
}

void VZAGestureUtil::chainAccDelegatesIfNeeded() {
  auto& shared = platform::ui::Accelerometer::sharedAccelerometer();
  platform::ui::AccelerometerDelegate* current = shared.delegate();
  // Skipped when the library's delegate is already installed. Otherwise a second call would store
  // it as its own predecessor, and each reading would forward to itself without end.
  if (current != &accelerometerDelegate()) previous() = current;
  shared.setDelegate(&accelerometerDelegate());
}

void VZAGestureUtil::initGestures() {
  chainAccDelegatesIfNeeded();
}

void VZAGestureUtil::accelerometer(platform::ui::Accelerometer& accelerometer,
                                   const platform::ui::Acceleration& acceleration,
                                   double timestamp) {
  SignalAccelerometerRecord& record = SignalAccelerometer();
  // Stored in hundredths, cut toward zero: 0.987 becomes 98 and -0.987 becomes -98.
  record.x = static_cast<int32_t>(acceleration.x * 100);
  record.y = static_cast<int32_t>(acceleration.y * 100);
  record.z = static_cast<int32_t>(acceleration.z * 100);
  record.t = static_cast<int32_t>(timestamp);
  if (previous()) previous()->accelerometer(accelerometer, acceleration, timestamp);
}

platform::ui::AccelerometerDelegate& VZAGestureUtil::accelerometerDelegate() {
  static ChainedDelegate delegate;
  return delegate;
}

platform::ui::AccelerometerDelegate* VZAGestureUtil::previousDelegate() {
  return previous();
}

void VZAGestureUtil::resetForTesting() {
  auto& shared = platform::ui::Accelerometer::sharedAccelerometer();
  // Puts the displaced delegate back only while the library's is still installed, so one set later
  // by others stays. This must come before the slot is cleared.
  if (shared.delegate() == &accelerometerDelegate()) shared.setDelegate(previous());
  previous() = nullptr;
}

}  // namespace tidora
