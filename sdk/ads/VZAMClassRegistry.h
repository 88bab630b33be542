// The classes a mediation configuration may name, by name: ad network adapters (named in a
// network's "adapters" list) and custom events (named in its credentials' "class_name"). A name
// gives what its class offers: a factory per role it plays and what its adapters answer about
// themselves. A name nobody registered is a class missing from the app.
//
// The SDK's own adapters are registered on the registry's first use, through
// registerBuiltInAdapters (VZAMBuiltInAdapters.cpp), which the registry calls itself so that
// the linker keeps them in programs that link the SDK as a static library.
//
// Any thread: the registry is locked; factories are called by their users, outside the lock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sdk/ads/VZAMAdNetworkAdapter.h"

namespace tidora {

class VZAMAdNetworkConnector;
class VZACustomEventBanner;
class VZACustomEventInterstitial;

struct VZAMClassInfo {
  // ---- As an ad network adapter ----
  // Makes an adapter talking to `connector`; null when the class is no adapter at all.
  std::function<std::unique_ptr<VZAMAdNetworkAdapter>(VZAMAdNetworkConnector& connector)>
      makeAdapter;
  // false for an adapter written against an older adapter interface: the SDK does not use it.
  bool speaksCurrentAdapterInterface = true;
  // The adapter's version text; null when it does not tell.
  std::function<std::string()> adapterVersion;
  // The extras class the adapter reads from the ad request; nullopt when it does not say.
  std::optional<std::string> networkExtrasClass;

  // ---- As a custom event: one factory per interface the class implements, null otherwise ----
  std::function<std::shared_ptr<VZACustomEventBanner>()> makeCustomEventBanner;
  std::function<std::shared_ptr<VZACustomEventInterstitial>()> makeCustomEventInterstitial;
};

// The entry of an adapter class made from its connector alone; the caller adds what else the
// class tells of itself.
template <class Adapter>
VZAMClassInfo adapterClassInfo() {
  VZAMClassInfo info;
  info.makeAdapter =
      [](VZAMAdNetworkConnector& connector) -> std::unique_ptr<VZAMAdNetworkAdapter> {
    return std::make_unique<Adapter>(connector);
  };
  return info;
}

class VZAMClassRegistry {
 public:
  VZAMClassRegistry() = delete;

  // Registers `info` under `name`, replacing an earlier registration of that name.
  static void registerClass(std::string name, VZAMClassInfo info);
  // Forgets `name`; built-in classes too (tests).
  static void unregisterClass(const std::string& name);
  // What is registered under `name`, or nullopt.
  static std::optional<VZAMClassInfo> classNamed(const std::string& name);
};

// Registers the SDK's own adapters through `add` (name, info). Called once, on the registry's
// first use, before any other registration; must not call VZAMClassRegistry itself.
void registerBuiltInAdapters(const std::function<void(std::string, VZAMClassInfo)>& add);

}  // namespace tidora
