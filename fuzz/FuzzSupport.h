// What the fuzz targets share: views of the input and the check that stops a run on a broken
// invariant. A failed check traps, so libFuzzer and the replay main both report it as a crash
// with the input that caused it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora::fuzz {

inline std::span<const uint8_t> bytesOf(const uint8_t* data, size_t size) {
  return size == 0 ? std::span<const uint8_t>() : std::span<const uint8_t>(data, size);
}

inline std::string_view textOf(const uint8_t* data, size_t size) {
  return size == 0 ? std::string_view()
                   : std::string_view(reinterpret_cast<const char*>(data), size);
}

// Stops the run on a broken invariant.
inline void check(bool holds) {
  if (!holds) __builtin_trap();
}

// Value equality that counts NaN as equal to NaN (operator== cannot, and a round trip of a NaN
// must still hold) and tells integers from reals, since a property list keeps the two apart.
bool sameValue(const platform::Value& a, const platform::Value& b);

// A folder of this process under the system's temporary folder, made on first use and removed
// with everything in it when the process exits. Targets that need files keep them here.
const std::filesystem::path& scratchFolder();

}  // namespace tidora::fuzz
