// The progress line `tidora clean` shows while the engine fills and frees the disk.
#pragma once

#include <cstdint>
#include <string>

namespace tidora::app {

// One line, without a line end: what the fill file holds now (or, once it is gone, the most it
// held and that it is freed), the share of the run's `runSeconds` done after `elapsedSeconds`,
// and the whole seconds left. For example "  812.4 MB filled   43%   8 s left".
std::string cleanProgressLine(uint64_t filledBytes, uint64_t mostFilledBytes, double elapsedSeconds,
                              double runSeconds);

}  // namespace tidora::app
