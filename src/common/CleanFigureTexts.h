// The short texts that name an amount of cleaned space: its size ("512M", "1.5G", "2.00T") and
// how many photos or songs it would hold. The storage screen's review prompt and result page
// and the reminder plans' notification texts all say the same, so they share these. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tidora {

// Below 1024 MB "%dM"; below 1,048,576 MB "%.1fG" of MB / 1024; else "%.2fT" of MB / 1024 / 1024.
std::string sizeTextOfMB(int64_t mb);
// How many things of `mbEach` MB the MB would hold, rounded up in single precision: "%d", or
// "999+" from 1000 on.
std::string estimatedCountText(int64_t mb, float mbEach);

inline constexpr float kMBPerSong = 3.0f;
inline constexpr float kMBPerPicture = 1.5f;

}  // namespace tidora
