// The adapters that ship inside the SDK, registered under their class names. Naming them here,
// from the registry's first use, is what keeps their object files in programs that link the SDK
// as a static library.
#include "sdk/ads/VZAMAdapterCustomEvents.h"
#include "sdk/ads/VZAMAdapterRuvoruViRuzIro.h"
#include "sdk/ads/VZAMClassRegistry.h"

namespace tidora {

void registerBuiltInAdapters(const std::function<void(std::string, VZAMClassInfo)>& add) {
  add(VZAMAdapterRuvoruViRuzIro::kClassName, VZAMAdapterRuvoruViRuzIro::classInfo());
  add(VZAMAdapterCustomEvents::kClassName, VZAMAdapterCustomEvents::classInfo());
}

}  // namespace tidora
