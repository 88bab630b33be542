#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

#include <charconv>
#include <string>

#include "platform/foundation/PropertyList.h"
#include "platform/system/DeviceProfile.h"

namespace tidora {
namespace {

double gSystemVersion = 0;

}  // namespace

bool NatterApiUtil::isiOS7plus() {
  if (gSystemVersion < 0.1) {
    const std::string text = platform::DeviceProfile::current().systemVersion;
    // The leading number only, whatever the locale: the parse stops at the second dot.
    double version = 0;
    std::from_chars(text.data(), text.data() + text.size(), version);
    gSystemVersion = version;
  }
  return gSystemVersion > 6.9;
}

std::optional<platform::Value> NatterApiUtil::propertyListFromData(
    const std::optional<platform::Data>& data) {
  if (!data) return std::nullopt;
  return platform::parsePropertyList(std::span<const uint8_t>(data->data(), data->size()));
}

std::optional<platform::Data> NatterApiUtil::dataFromPropertyList(
    const std::optional<platform::Value>& value) {
  if (!value) return std::nullopt;
  return platform::serializePropertyList(*value, platform::PlistFormat::Binary);
}

void NatterApiUtil::resetCachesForTesting() {
  gSystemVersion = 0;
}

}  // namespace tidora
