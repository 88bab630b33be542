// Reading answer bodies that come in the legacy Chinese encoding some open-platform services
// still send when their text is not UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The GB 18030 bytes `bytes` as UTF-8 text, or nullopt when any byte sequence is not valid GB
// 18030 (no replacement characters: a body that cannot be read is told apart from one that
// can). ASCII reads as itself; empty input is empty text. Any thread.
std::optional<std::string> decodeGB18030(std::span<const uint8_t> bytes);
std::optional<std::string> decodeGB18030(std::string_view bytes);

}  // namespace platform
