#pragma once
// The social peer program's three services, started in a test as the program starts them.

#include <cstddef>
#include <filesystem>

#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/PennonPeer.h"
#include "tools/peers/TunoPeer.h"

namespace tidora::app {

// Each network's service as the peer program plays it: with the app's registration.
inline platform::LirraPeer::Options lirraOptions() {
  const LMRegistration registration = LMRegistration::fromBundle().value_or(LMRegistration{});
  platform::LirraPeer::Options options;
  options.appKey = registration.appKey;
  options.appSecret = registration.appSecret;
  options.sourceKey = registration.sourceKey;
  return options;
}
inline platform::TunoPeer::Options tunoOptions() {
  platform::TunoPeer::Options options;
  options.appId = TunoRegistration::fromBundle().value_or(TunoRegistration{}).appId;
  return options;
}
inline platform::PennonPeer::Options pennonOptions() {
  platform::PennonPeer::Options options;
  options.appKey = PenRegistration::fromBundle().value_or(PenRegistration{}).appKey;
  return options;
}

// The three services of one peer program.
struct SocialServices {
  platform::LirraPeer lirra{lirraOptions()};
  platform::TunoPeer tuno{tunoOptions()};
  platform::PennonPeer pennon{pennonOptions()};

  bool running() const { return lirra.isRunning() && tuno.isRunning() && pennon.isRunning(); }
  bool writeTable(const std::filesystem::path& path) const {
    return lirra.writeHostsPlist(path) && tuno.writeHostsPlist(path) &&
           pennon.writeHostsPlist(path);
  }
  // Every request of any kind the services recorded.
  size_t heard() const {
    return lirra.grants().size() + lirra.posts().size() + lirra.calls().size() +
           tuno.logins().size() + tuno.calls().size() + tuno.meCalls().size() +
           pennon.logins().size() + pennon.calls().size();
  }
};

}  // namespace tidora::app
