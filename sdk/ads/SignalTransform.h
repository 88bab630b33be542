// The fixed 256-byte transform the signal encoder passes every signal through, and its inverse
// for the ad server's side. It is ours: each byte is substituted after mixing in the previous
// output byte, and scattered to a fixed position, so a change in one input byte changes every
// output byte after it. Pure functions; any thread.
#pragma once

#include <cstdint>

namespace tidora {

// Fills all 256 bytes of `out` from the 256 bytes of `in` (the buffers must not overlap).
void SignalTransform(const uint8_t* in, uint8_t* out);
// Undoes SignalTransform: SignalTransformInverse(SignalTransform(x)) == x.
void SignalTransformInverse(const uint8_t* in, uint8_t* out);

}  // namespace tidora
