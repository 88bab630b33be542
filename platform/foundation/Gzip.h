// Reading gzip files in memory: what peers and tests need to look inside the bodies the app
// compresses (the app itself only writes gzip; HTTP bodies are inflated by the client).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

// The bytes of one complete gzip member, or nullopt when `gz` is not exactly that: damaged,
// cut short, or followed by other bytes. Any thread.
std::optional<Data> gunzip(std::span<const uint8_t> gz);
// The same for bytes held in a string, answering a string.
std::optional<std::string> gunzip(std::string_view gz);

}  // namespace platform
