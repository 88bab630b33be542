// What one process holds in memory, from /proc/<pid>/status. The boost engine reads its own
// figure to tell when the kernel has taken back the memory a claim held, so that the figures
// after a boost never count the booster's own pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Parses the text of /proc/<pid>/status and answers its "RssAnon" line (resident anonymous
// memory, Linux 4.5 and later) in bytes. nullopt with *error set when the line is missing or
// damaged.
std::optional<uint64_t> parseStatusAnonymousBytes(std::string_view text,
                                                  std::string* error = nullptr);

}  // namespace platform
