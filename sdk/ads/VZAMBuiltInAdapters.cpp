// The adapters that ship inside the SDK, registered under their class names.
#include "sdk/ads/VZAMClassRegistry.h"

namespace tidora {

void registerBuiltInAdapters(const std::function<void(std::string, VZAMClassInfo)>& /*add*/) {}

}  // namespace tidora
