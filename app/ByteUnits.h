// How the command line writes byte counts: in binary units, as the app's screens count them
// ("MB" is 2^20 bytes, "GB" 2^30), MB with one decimal and GB with two. Figures read together,
// on one line or in one block, share one unit so that a person can compare them at a glance.
#pragma once

#include <cstdint>
#include <string>

namespace tidora::app {

enum class ByteUnit { kMB, kGB };

// The unit for figures up to `largestBytes`: GB from 10 GiB up, else MB.
ByteUnit byteUnitFor(uint64_t largestBytes);

// `bytes` in `unit`, with the unit's name: "1827.4 MB", "465.76 GB".
std::string formatBytes(uint64_t bytes, ByteUnit unit);
// `bytes` in the unit byteUnitFor(bytes) chooses.
std::string formatBytes(uint64_t bytes);

}  // namespace tidora::app
