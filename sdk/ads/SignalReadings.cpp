/*
 * Reduces the state of the device, network, view tree and call stack to small numbers and strings,
 * with a fixed answer where a value is lacking. The visibility reading turns walker dictionaries
 * into whole-number records and compares those listed after the target with it. The navigation
 * caller makes a round trip through text: CallStackSymbolizer prints one line per frame, with
 * SignalFrameName shaping the last column, and ReadNavigationCallerFromLines splits those lines
 * again. Printer and parser must therefore agree on the columns, on the single space inside
 * "-[Class method]" and on the "()" ending.
 */
#include "sdk/ads/SignalReadings.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/System.h"
#include "platform/ui/Device.h"
#include "platform/ui/Geometry.h"
#include "sdk/ads/VZAGestureIdUtil.h"
#include "sdk/ads/VZAGestureUtil.h"

namespace tidora {
namespace {

constexpr char kInvalidCaller[] = "INVALID";
constexpr char kPadModel[] = "iPad";
constexpr size_t kViewNameBytes = 127;

// The battery readings switch monitoring on and put the switch back as they found it.
template <typename Reading>
auto withBatteryMonitoring(Reading reading) {
  platform::ui::Device& device = platform::ui::Device::currentDevice();
  const bool was = device.isBatteryMonitoringEnabled();
  device.setBatteryMonitoringEnabled(true);
  // Taken before the switch goes back, because the device gives no battery reading while
  // monitoring is off.
  const auto value = reading(device);
  device.setBatteryMonitoringEnabled(was);
  return value;
}

// A view record read back from a walker dictionary; nullopt when a key is missing, a coordinate
// has a fractional part or the name does not fit.
struct ViewRecord {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  std::string name;
};

std::optional<int> wholeNumber(const platform::Value& value) {
  const std::optional<double> number = value.asReal();
  // Infinity equals its own trunc and would pass the fraction test, hence the separate finite
  // test.
  if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) return std::nullopt;
  // Keeps the cast below within int. The bound is symmetric, so -2147483648 is refused although an
  // int could hold it.
  if (std::fabs(*number) > 2147483647.0) return std::nullopt;
  return static_cast<int>(*number);
}

std::optional<ViewRecord> readRecord(const platform::Value& dictionary) {
  ViewRecord record;
  // Runs parallel to keys: the order of both arrays must match, or coordinates land in the wrong
  // member.
  int* const fields[] = {&record.x, &record.y, &record.w, &record.h};
  const char* const keys[] = {"x", "y", "w", "h"};
  for (size_t n = 0; n < 4; ++n) {
    const std::optional<int> value = wholeNumber(dictionary[keys[n]]);
    if (!value) return std::nullopt;
    *fields[n] = *value;
  }
  const std::optional<std::string> name = dictionary["ViewName"].asString();
  if (!name || name->size() > kViewNameBytes) return std::nullopt;
  record.name = *name;
  return record;
}

// Frames (0, 200, 320, 50) and (0, 225, 320, 100) share a strip 320 wide and 25 high, which gives
// 8000.
int overlapArea(const ViewRecord& a, const ViewRecord& b) {
  const platform::ui::Rect first = platform::ui::Rect::make(a.x, a.y, a.w, a.h);
  const platform::ui::Rect second = platform::ui::Rect::make(b.x, b.y, b.w, b.h);
  if (!first.intersects(second)) return 0;
  const platform::ui::Rect both = first.intersection(second);
  return static_cast<int>(both.size.width * both.size.height);
}

// Splits at every single space: runs of spaces give empty pieces.
std::vector<std::string_view> splitAtSpaces(std::string_view line) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t space = line.find(' ', start);
    // The last piece runs to the end of the line, so even an empty line yields one (empty) piece.
    pieces.push_back(line.substr(start, space == std::string_view::npos ? space : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return pieces;
}

// The scopes of a demangled name cut before its argument list: "a::B<c::d>::f" gives "a",
// "B<c::d>", "f". Spaces go, so a name stays one column of a stack line.
std::vector<std::string> scopes(std::string_view symbol) {
  // Starts with one empty part, so that parts.back() is valid from the first character on.
  std::vector<std::string> parts(1);
  int depth = 0;
  for (size_t n = 0; n < symbol.size(); ++n) {
    const char c = symbol[n];
    // A parenthesis opens the argument list only after some text of the current part. At the start
    // of a part it belongs to a scope such as "(anonymous namespace)" and is kept as nesting.
    if (c == '(' && depth == 0 && n > 0 && !parts.back().empty()) break;
    if (c == '<' || c == '(') ++depth;
    if (c == '>' || c == ')') --depth;
    if (depth == 0 && symbol.compare(n, 2, "::") == 0) {
      parts.emplace_back();
      // Steps over the first colon; the loop's own increment steps over the second.
      ++n;
      continue;
    }
    if (c != ' ') parts.back() += c;
  }
  // ABI tags ("name[abi:cxx11]") are no part of the name as written.
  for (std::string& part : parts) {
    for (size_t tag = part.find("[abi:"); tag != std::string::npos; tag = part.find("[abi:")) {
      const size_t close = part.find(']', tag);
      part.erase(tag, close == std::string::npos ? std::string::npos : close - tag + 1);
    }
  }
  // The scope is spelled without its space here because the loop above has already dropped all
  // spaces.
  std::erase_if(parts, [](const std::string& part) {
    return part.empty() || part == "(anonymousnamespace)";
  });
  return parts;
}

// Goes by spelling alone: "View" and "vector<int>" count as classes, while a lower-case "string"
// counts as a namespace.
bool isClassScope(const std::string& scope) {
  return !scope.empty() &&
         ((scope.front() >= 'A' && scope.front() <= 'Z') || scope.find('<') != std::string::npos);
}

}  // namespace

std::optional<std::string> ReadSystemInfo() {
  const platform::ui::Device& device = platform::ui::Device::currentDevice();
  std::string model = device.model();
  // Replaced before the test for emptiness, so a pad with an empty model name still gets an
  // answer.
  if (device.userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::Pad) model = kPadModel;
  const std::string version = device.systemVersion();
  if (model.empty() || version.empty()) return std::nullopt;
  return model + " " + version;
}

int ReadBatteryState() {
  return withBatteryMonitoring(
      [](platform::ui::Device& device) { return static_cast<int>(device.batteryState()); });
}

int ReadBatteryLevel() {
  // A missing level is -1 at the device, and the factor makes it -100.
  return withBatteryMonitoring(
      [](platform::ui::Device& device) { return static_cast<int>(device.batteryLevel() * 100); });
}

int ReadOrientation() {
  const platform::ui::Device& device = platform::ui::Device::currentDevice();
  if (!device.isGeneratingDeviceOrientationNotifications()) return -1;
  return static_cast<int>(device.orientation());
}

int ReadNetworkType() {
  uint32_t flags = 0;
  VZAGestureUtil::reachability(&flags);
  // Tested before the cellular flag: a cellular link that is not reachable answers -1, not 0.
  if ((flags & platform::ReachabilityFlags::kReachable) == 0) return -1;
  return (flags & platform::ReachabilityFlags::kIsWWAN) != 0 ? 0 : 1;
}

SignalAccelerometerRecord ReadAccelerometerRecord() {
  // Comes before the read so that, if the app has taken the delegate role back, later samples
  // reach the record again.
  VZAGestureUtil::chainAccDelegatesIfNeeded();
  return SignalAccelerometer();
}

[[gnu::noinline]] std::string ReadNavigationCaller() {
  return ReadNavigationCallerFromLines(CallStackSymbolizer());
}

std::string ReadNavigationCallerFromLines(std::string_view stackLines) {
  bool delegateSeen = false;
  size_t start = 0;
  while (start <= stackLines.size()) {
    const size_t end = std::min(stackLines.find('\n', start), stackLines.size());
    const std::string_view line = stackLines.substr(start, end - start);
    start = end + 1;
    const std::vector<std::string_view> pieces = splitAtSpaces(line);
    // Pieces include the empty ones from the padding of the image column, so this only rules out
    // lines that cannot hold four words. The exact count follows once the empty pieces are gone.
    if (pieces.size() <= 3) continue;
    std::vector<std::string_view> words;
    for (std::string_view piece : pieces) {
      if (!piece.empty()) words.push_back(piece);
    }
    if (words.size() < 4) continue;
    std::string target(words[3]);
    if (target.starts_with("-[") || target.starts_with("+[")) {
      // Splitting at spaces has left "-[WebView" in this word, so cutting two characters leaves
      // the class alone.
      if (delegateSeen) return target.substr(2);
      // Puts the method back behind the class, since the delegate is recognized by the whole
      // "-[Class method]" text.
      for (size_t n = 4; n < words.size() && !target.ends_with("]"); ++n) {
        target += " ";
        target += words[n];
      }
      if (target == kSignalNavigationDelegateLine) delegateSeen = true;
    } else if (delegateSeen && target.ends_with("()")) {
      return target;
    }
  }
  return kInvalidCaller;
}

// The name is unscrambled for this one measurement and wiped after it. A name that cannot be
// unscrambled answers -1, as an absent view does.
int MeasureAdVisibility() {
  std::string target;
  if (!UnscrambleSignalName(kSignalNameAdWebView, &target)) return -1;
  const int area = MeasureVisibilityOfView(target);
  WipeSignalText(&target);
  return area;
}

// Relies on the walk listing views in drawing order: records before the target lie beneath it and
// are ignored, later ones may cover it. The walk leaves out the target's own subviews, so they do
// not count as covers.
int MeasureVisibilityOfView(std::string_view targetName) {
  int result = -1;
  std::optional<ViewRecord> target;
  for (const platform::Value& dictionary : VZAGestureUtil::walkViews(targetName)) {
    const std::optional<ViewRecord> record = readRecord(dictionary);
    // An unreadable record ends the scan with what is known so far: -1 before the target was
    // found, 0 after it.
    if (!record) break;
    // Only the first match becomes the target; a later view of the same name is measured as a
    // possible cover.
    if (record->name == targetName && !target) {
      target = record;
      result = 0;
      continue;
    }
    if (!target) continue;
    const int area = overlapArea(*record, *target);
    if (area > 0) return area;
  }
  return result;
}

int ReadOnlineProcessors() {
  return platform::System::source()->cpuInfo().onlineCount;
}

int ReadSecondsSinceBoot() {
  const std::optional<platform::Date> boot = platform::System::source()->bootTime();
  if (!boot) return -1;
  const double seconds = platform::Clock::current().seconds() - boot->secondsSince1970;
  // A boot time ahead of the clock counts as unknown. The cast drops the fraction, so 3600.5 gives
  // 3600.
  return seconds < 0 ? -1 : static_cast<int>(seconds);
}

SignalDeviceIdRecord ReadDeviceIdRecord() {
  VZAGestureIdUtil& ids = VZAGestureIdUtil::sharedInstance();
  SignalDeviceIdRecord record;
  // Flag and type are filled before the identifier is looked at, so they hold even in a record
  // without text.
  record.optedOut = ids.deviceOptedOut() ? 1 : 0;
  record.type = ids.deviceIdentifierType();
  const std::optional<std::string> identifier = ids.deviceIdentifier();
  if (!identifier) return record;
  uint8_t digest[16];
  SignalMD5::digest(reinterpret_cast<const uint8_t*>(identifier->data()), identifier->size(),
                    digest);
  record.text = SignalBase64(digest, sizeof digest);
  return record;
}

// Stays out of line because the loop drops the first address as this function's own frame;
// inlined, it would drop its caller's instead.
[[gnu::noinline]] std::string CallStackSymbolizer() {
  const std::vector<void*> addresses = platform::callStackReturnAddresses();
  if (addresses.size() < 2) return {};
  std::string lines;
  for (size_t n = 1; n < addresses.size(); ++n) {
    if (n > 1) lines += '\n';
    lines += SymbolizeSignalFrame(static_cast<unsigned>(n - 1), addresses[n]);
  }
  return lines;
}

std::string SymbolizeSignalFrame(unsigned number, void* address) {
  Dl_info info{};
  std::string image = "??";
  std::string symbol;
  if (dladdr(address, &info) != 0) {
    if (info.dli_fname && *info.dli_fname) {
      image = info.dli_fname;
      // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
      image = image.substr(image.rfind('/') + 1);
    }
    if (info.dli_sname) {
      const std::string_view name = info.dli_sname;
      // "_Z" starts a mangled C++ name; a plain C name such as "main" is used as it is.
      symbol = name.starts_with("_Z") ? platform::demangledTypeName(info.dli_sname) : name;
    }
  }
  const std::string addressText = fmt::format("0x{:08x}", reinterpret_cast<uintptr_t>(address));
  // The widths are minimums: a longer image name is not cut but pushes the later columns right,
  // which a reader splitting at spaces tolerates.
  return fmt::format("#{:<2} {:<35} {} {}", number, image, addressText, SignalFrameName(symbol));
}

// Only the last two scopes matter. "platform::ui::View::layoutSubviews()" becomes "-[View
// layoutSubviews]", whereas "tidora::app::runAdsSignal()" has the lower-case scope "app" and
// becomes "runAdsSignal()".
std::string SignalFrameName(std::string_view symbol) {
  const std::vector<std::string> parts = scopes(symbol);
  if (parts.empty()) return "???";
  if (parts.size() >= 2 && isClassScope(parts[parts.size() - 2])) {
    return "-[" + parts[parts.size() - 2] + " " + parts.back() + "]";
  }
  return parts.back() + "()";
}

}  // namespace tidora
