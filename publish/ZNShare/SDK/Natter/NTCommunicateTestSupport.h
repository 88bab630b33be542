// What the chat-app exchange's tests share: the device's system version for a test's lifetime
// (the road the exchange takes), and small fixtures of message bytes. Included by tests only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

namespace tidora::testing {

// Sets the device's system version ("6.1" takes the named pasteboards, "7.0" the general one)
// and forgets the cached test; both come back on destruction.
class ScopedSystemVersion {
 public:
  explicit ScopedSystemVersion(const std::string& version)
      : saved_(platform::DeviceProfile::current()) {
    platform::DeviceProfile profile = saved_;
    profile.systemVersion = version;
    platform::DeviceProfile::setCurrent(profile);
    NatterApiUtil::resetCachesForTesting();
  }
  ~ScopedSystemVersion() {
    platform::DeviceProfile::setCurrent(saved_);
    NatterApiUtil::resetCachesForTesting();
  }
  ScopedSystemVersion(const ScopedSystemVersion&) = delete;
  ScopedSystemVersion& operator=(const ScopedSystemVersion&) = delete;

 private:
  const platform::DeviceProfile saved_;
};

// A small picture as JPEG bytes.
inline platform::Data smallJpeg() {
  auto image = platform::ui::Image::withPixels(8, 8, std::vector<uint32_t>(64, 0xff336699u));
  return image->jpegData(0.6);
}

// `size` bytes that are not an image.
inline platform::Data bytes(size_t size, uint8_t fill = 0x5a) {
  return platform::Data(size, fill);
}

}  // namespace tidora::testing
