// The binary property list form ("bplist00"), read and written here rather than through
// libplist: its date interface carries 32-bit seconds and loses both the original's
// double-precision dates and anything outside 1933-2069, and its reader trusts the file's
// offsets. This reader checks every offset, count and reference against the input before using
// it. Used by PropertyList.cpp; call parsePropertyList / serializePropertyList instead.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/foundation/Value.h"

namespace platform::internal {

// The value stored in a binary property list, or nullopt with a description in *error.
std::optional<Value> readBinaryPropertyList(std::span<const uint8_t> bytes, std::string* error);

// The binary property list of `value`; nullopt with *error set when it holds a null.
std::optional<Data> writeBinaryPropertyList(const Value& value, std::string* error);

}  // namespace platform::internal
