// How the app writes a byte count for a person to read, wherever it prints one: in binary units
// as the screens count them ("MB" is 2^20 bytes, "GB" 2^30), each figure in its own unit: MB with
// one decimal below 1 GB, GB with two decimals from 1 GB on ("0.0 MB", "46.0 MB", "1023.9 MB",
// "1.00 GB", "12.53 GB"). A figure that would round up to 1024.0 MB is written as "1.00 GB".
#pragma once

#include <cstdint>
#include <string>

namespace platform {

std::string formatByteCount(uint64_t bytes);

// The figure formatByteCount(bytes) writes, back in bytes ("12.53 GB" is 12.53 x 2^30), so that
// a difference of two printed figures can be worked out exactly as a reader would.
double printedByteCount(uint64_t bytes);

// Whole megabytes, as the history and the totals keep them, written as formatByteCount writes
// bytes; a negative count keeps its sign.
std::string formatMegabyteCount(int64_t megabytes);

// An exact count of bytes, as a line names the size of a body, a file or a limit: "1 byte", else
// "<count> bytes" ("0 bytes", "2048 bytes").
std::string formatExactByteCount(uint64_t count);

}  // namespace platform
