/*
 * Lists the folders under the current root, keeps those whose type file reads "Battery" and turns
 * each into a reading, sorted by name. The root is a process-wide override behind one mutex, and
 * the kernel's folder stands in while the override is empty. Attribute files are read without the
 * lock, since root() hands back a copy of the path.
 */
#include "platform/system/PowerSupply.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <system_error>

namespace platform {
namespace {

constexpr char kMachineRoot[] = "/sys/class/power_supply";

std::mutex& rootMutex() {
  static std::mutex mutex;
  return mutex;
}

std::filesystem::path& rootOverride() {
  static std::filesystem::path root;
  return root;
}

// The first line of a small attribute file, without surrounding white space; "" when absent.
std::string attribute(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  line.erase(line.begin(), std::find_if(line.begin(), line.end(), notSpace));
  line.erase(std::find_if(line.rbegin(), line.rend(), notSpace).base(), line.end());
  return line;
}

std::optional<int> percent(const std::string& text) {
  // At most three digits keep the value below 1000, so the int cannot overflow; "0050" is refused
  // for its length alone.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 100) return std::nullopt;
  return value;
}

}  // namespace

std::vector<BatteryReading> PowerSupply::batteries() {
  std::vector<BatteryReading> found;
  std::error_code error;
  // With an error code, a root that cannot be opened gives an end iterator instead of an
  // exception, and the list stays empty.
  for (const auto& entry : std::filesystem::directory_iterator(root(), error)) {
    if (attribute(entry.path() / "type") != "Battery") continue;
    found.push_back({entry.path().filename().string(), attribute(entry.path() / "status"),
                     percent(attribute(entry.path() / "capacity"))});
  }
  // Directory order is unspecified. Names compare as text, so "BAT10" comes before "BAT2".
  std::sort(found.begin(), found.end(),
            [](const BatteryReading& a, const BatteryReading& b) { return a.name < b.name; });
  return found;
}

std::optional<BatteryReading> PowerSupply::firstBattery() {
  std::vector<BatteryReading> all = batteries();
  if (all.empty()) return std::nullopt;
  return all.front();
}

void PowerSupply::setRootForTesting(std::filesystem::path root) {
  std::lock_guard lock(rootMutex());
  rootOverride() = std::move(root);
}

std::filesystem::path PowerSupply::root() {
  std::lock_guard lock(rootMutex());
  return rootOverride().empty() ? std::filesystem::path(kMachineRoot) : rootOverride();
}

}  // namespace platform
