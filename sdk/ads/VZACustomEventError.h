// The error a custom event's failure reaches the waterfall with: not the SDK's own domain, so
// the waterfall records it as a failure of the network rather than a no-fill.
#pragma once

namespace tidora {

inline constexpr const char* kVZACustomEventErrorDomain = "ad_mediation";
inline constexpr int kVZACustomEventErrorCode = 1;

}  // namespace tidora
